#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

namespace fendral::diagnostics {

// Administrator access to the client logs kept by the backend: the rights check and the
// download of a period's logs. This build has no administrator client yet, so the check
// never confirms rights (the bridge therefore never offers the administrator functions) and
// a download ends at once as refused. Signals arrive on the owner's thread.
class ClientLogAdminService : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString apiBaseUrl;
        QByteArray anonKey;
        std::function<QString()> accessTokenProvider;
    };

    struct Result {
        bool ok = false;
        int downloaded = 0;
        int failed = 0;
        QString folder;
        // "aborted", "bad_key", "busy", "folder", "key_missing", "network", "not_admin",
        // "not_signed_in" or "session_expired"; empty when ok.
        QString error;
        QString detail;
    };

    ClientLogAdminService(Config config, QObject* parent = nullptr, QNetworkAccessManager* networkManager = nullptr);

    void checkAdmin();
    void download(const QString& deviceFilter, int days, const QString& targetFolder);
    void resetSession();
    bool isBusy() const { return busy_; }

signals:
    void adminChecked(bool isAdmin);
    void progress(int done, int total);
    void finished(diagnostics::ClientLogAdminService::Result result);

private:
    Config config_;
    QNetworkAccessManager* networkManager_;
    bool busy_ = false;
};

} // namespace fendral::diagnostics

Q_DECLARE_METATYPE(fendral::diagnostics::ClientLogAdminService::Result)
