#pragma once

#include "tutorial/TutorialMediaStore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>

class QByteArray;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace fendral::tutorial {

// The tutorial's clips and stills from the backend bucket "tutorial-media", described by its
// "manifest.json": one verified download at a time, streamed to a temporary file and kept only
// when its SHA-256 matches the manifest. With an override folder everything is read from that
// folder and nothing goes over the network. GUI thread only.
class SupabaseTutorialMediaStore : public QObject, public ITutorialMediaStore {
public:
    struct Config {
        QString apiBase;
        QString anonKey;
        QString bucket;
        QString cacheDir;
        QString overrideDir;
    };

    struct ManifestItem {
        TutorialMedia media;
        QString path; // relative object path in the bucket
        QString sha256; // 64 lower-case hexadecimal digits
        qint64 bytes = 0;
    };

    enum class ManifestState { NotLoaded = 0, Loading = 1, Loaded = 2, Failed = 3 };

    using LogCallback = std::function<void(const std::string& event, const std::map<std::string, std::string>& fields)>;

    SupabaseTutorialMediaStore(Config config, std::function<QString()> accessToken, QObject* parent,
                               QNetworkAccessManager* networkManager = nullptr);
    ~SupabaseTutorialMediaStore() override;

    void setLogCallback(LogCallback callback) { log_ = std::move(callback); }

    std::optional<TutorialMedia> resolve(const std::string& mediaId) override;
    void prefetch(const std::vector<std::string>& mediaIds) override;
    bool isAvailable(const std::string& mediaId) override;
    void fetch(const std::string& mediaId) override;
    int addListener(std::function<void(const std::string& mediaId)> callback) override;
    void removeListener(int id) override;
    std::optional<TutorialMediaFailure> lastFailure(const std::string& mediaId) override;

    ManifestState manifestState() const { return state_; }
    // The usable items of a manifest's bytes; empty when the manifest is unusable.
    static QHash<QString, ManifestItem> parseManifest(const QByteArray& bytes);
    // True for a relative object path without "..", and a hash of 64 hexadecimal digits.
    static bool isSafeItem(const QString& path, const QString& sha256);

private:
    void loadLocalManifest();
    void fetchManifest();
    void onManifestReply(QNetworkReply* reply);
    void processPending();
    void pumpQueue();
    bool startDownload(const QString& id);
    std::unique_ptr<QNetworkRequest> requestFor(const QString& objectPath) const;
    QString localPathOf(const ManifestItem& item) const;
    void announce(const QString& id);
    void removePending(const QString& id);
    void logEvent(const std::string& event, const std::map<std::string, std::string>& fields) const;
    // Remembers why the item `id` (the manifest when empty) failed and logs it.
    void recordFailure(const QString& id, const TutorialMediaFailure& failure);

    Config config_;
    std::function<QString()> accessToken_;
    LogCallback log_;
    QNetworkAccessManager* network_ = nullptr;
    std::unique_ptr<QNetworkAccessManager> ownedNetwork_;
    QHash<QString, ManifestItem> manifest_;
    ManifestState state_ = ManifestState::NotLoaded;
    QStringList pending_;
    QSet<QString> queued_;
    std::deque<QString> queue_;
    bool busy_ = false;
    std::map<int, std::function<void(const std::string&)>> listeners_;
    int nextListenerId_ = 1;
    std::optional<TutorialMediaFailure> manifestFailure_;
    QHash<QString, TutorialMediaFailure> failures_;
};

} // namespace fendral::tutorial
