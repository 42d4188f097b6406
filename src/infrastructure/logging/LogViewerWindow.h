#pragma once

#include <QVariantMap>
#include <QWidget>

#include <functional>

class QObject;
class QQuickWidget;

namespace fendral::diagnostics {

class ClientLogAdminService;

// The administrator's window for reading client logs: a QML face over its own log admin
// service, which it owns. Deletes itself when closed. GUI thread only.
class LogViewerWindow : public QWidget {
    Q_OBJECT
public:
    LogViewerWindow(diagnostics::ClientLogAdminService* service, std::function<bool()> accessAllowed,
                    QObject* languageObject, const QVariantMap& translations, QWidget* parent = nullptr);

    bool accessAllowed() const { return accessAllowed_ && accessAllowed_(); }

private:
    diagnostics::ClientLogAdminService* service_;
    std::function<bool()> accessAllowed_;
    QQuickWidget* view_ = nullptr;
};

} // namespace fendral::diagnostics
