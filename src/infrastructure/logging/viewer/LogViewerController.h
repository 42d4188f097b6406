#pragma once

#include "infrastructure/logging/ClientLogAdminService.h"
#include "infrastructure/logging/viewer/LogDataSet.h"
#include "infrastructure/logging/viewer/LogEventCatalog.h"
#include "infrastructure/logging/viewer/LogRecordListModel.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace fendral::diagnostics::viewer {

// The state behind the administrator's log viewer screen: the event catalog, the loaded
// records with their sessions, the records table and flow list models, filters, summary,
// the replay player and the remote log browser. QML only lays out and binds.
//
// Decrypted log text lives only in memory: plaintext buffers are wiped right after parsing
// and on clearAll(); nothing is written to disk except by an explicit export. GUI thread only.
class LogViewerController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(int recordCount READ recordCount NOTIFY dataChanged)
    Q_PROPERTY(QObject* records READ records CONSTANT)
    Q_PROPERTY(QObject* flow READ flow CONSTANT)
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY dataChanged)
    Q_PROPERTY(QVariantList sessions READ sessions NOTIFY dataChanged)
    Q_PROPERTY(QStringList sourceNames READ sourceNames NOTIFY dataChanged)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY dataChanged)
    Q_PROPERTY(QVariantList severities READ severities NOTIFY dataChanged)
    Q_PROPERTY(QStringList eventNames READ eventNames NOTIFY dataChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filterChanged)
    Q_PROPERTY(QString categoryFilter READ categoryFilter WRITE setCategoryFilter NOTIFY filterChanged)
    Q_PROPERTY(int minSeverity READ minSeverity WRITE setMinSeverity NOTIFY filterChanged)
    Q_PROPERTY(QString eventFilter READ eventFilter WRITE setEventFilter NOTIFY filterChanged)
    Q_PROPERTY(int sessionFilter READ sessionFilter WRITE setSessionFilter NOTIFY filterChanged)
    Q_PROPERTY(bool showNoise READ showNoise WRITE setShowNoise NOTIFY filterChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(QVariantMap selectedDetail READ selectedDetail NOTIFY selectionChanged)
    Q_PROPERTY(int currentSession READ currentSession WRITE setCurrentSession NOTIFY currentSessionChanged)
    Q_PROPERTY(bool flowShowNoise READ flowShowNoise WRITE setFlowShowNoise NOTIFY currentSessionChanged)
    Q_PROPERTY(int replayLength READ replayLength NOTIFY currentSessionChanged)
    Q_PROPERTY(QVariantList replayMarks READ replayMarks NOTIFY currentSessionChanged)
    Q_PROPERTY(int replayPos READ replayPos NOTIFY replayChanged)
    Q_PROPERTY(int replaySourceIndex READ replaySourceIndex NOTIFY replayChanged)
    Q_PROPERTY(QVariantMap replayRecord READ replayRecord NOTIFY replayChanged)
    Q_PROPERTY(QVariantList replayState READ replayState NOTIFY replayChanged)
    Q_PROPERTY(QVariantList meshPoints READ meshPoints NOTIFY replayChanged)
    Q_PROPERTY(int meshPointTotal READ meshPointTotal NOTIFY currentSessionChanged)
    Q_PROPERTY(QString meshPlane READ meshPlane WRITE setMeshPlane NOTIFY replayChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(int speed READ speed WRITE setSpeed NOTIFY playingChanged)
    Q_PROPERTY(bool skipGaps READ skipGaps WRITE setSkipGaps NOTIFY playingChanged)
    Q_PROPERTY(bool remoteAvailable READ remoteAvailable NOTIFY remoteChanged)
    Q_PROPERTY(bool remoteBusy READ remoteBusy NOTIFY remoteChanged)
    Q_PROPERTY(QString remoteStatus READ remoteStatus NOTIFY remoteChanged)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY remoteChanged)
    Q_PROPERTY(QVariantList dates READ dates NOTIFY remoteChanged)
    Q_PROPERTY(QVariantList files READ files NOTIFY remoteChanged)
    Q_PROPERTY(QString remoteDevice READ remoteDevice NOTIFY remoteChanged)
    Q_PROPERTY(QString remoteDate READ remoteDate NOTIFY remoteChanged)

public:
    using Source = QPair<QString, QByteArray>;

    // The catalog is read from catalogPath (the compiled-in resource by default).
    LogViewerController(diagnostics::ClientLogAdminService* service, std::function<bool()> adminSession,
                        QObject* parent = nullptr,
                        const QString& catalogPath = QStringLiteral(":/src/resources/log_event_catalog.json"));
    ~LogViewerController() override;

    QString language() const { return language_; }
    void setLanguage(const QString& language);
    bool busy() const { return busy_; }
    QString status() const { return status_; }
    int recordCount() const { return int(store_.records.size()); }
    QObject* records() { return &recordsModel_; }
    QObject* flow() { return &flowModel_; }
    QVariantMap summary() const { return summary_; }
    QVariantList sessions() const { return sessions_; }
    QStringList sourceNames() const;
    QVariantList categories() const;
    QVariantList severities() const;
    QStringList eventNames() const { return eventNames_; }
    QString searchText() const { return filter_.searchText; }
    void setSearchText(const QString& text);
    QString categoryFilter() const { return filter_.category; }
    void setCategoryFilter(const QString& category);
    int minSeverity() const { return filter_.minSeverity; }
    void setMinSeverity(int level);
    // The property's getter shares its name with QObject's event filter, which stays callable.
    using QObject::eventFilter;
    QString eventFilter() const { return filter_.eventName; }
    void setEventFilter(const QString& event);
    int sessionFilter() const { return filter_.session; }
    void setSessionFilter(int session);
    bool showNoise() const { return filter_.showNoise; }
    void setShowNoise(bool show);
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    QVariantMap selectedDetail() const;
    int currentSession() const { return currentSession_; }
    void setCurrentSession(int session);
    bool flowShowNoise() const { return flowShowNoise_; }
    void setFlowShowNoise(bool show);
    int replayLength() const;
    QVariantList replayMarks() const { return replayMarks_; }
    int replayPos() const { return replayPos_; }
    int replaySourceIndex() const;
    QVariantMap replayRecord() const;
    QVariantList replayState() const;
    QVariantList meshPoints() const;
    int meshPointTotal() const { return int(meshPointList_.size()); }
    QString meshPlane() const { return meshPlane_; }
    void setMeshPlane(const QString& plane);
    bool playing() const { return replayTimer_.isActive(); }
    int speed() const { return speed_; }
    void setSpeed(int speed);
    bool skipGaps() const { return skipGaps_; }
    void setSkipGaps(bool skip);
    bool remoteAvailable() const;
    bool remoteBusy() const { return remoteBusy_; }
    QString remoteStatus() const { return remoteStatus_; }
    QVariantList devices() const { return devices_; }
    QVariantList dates() const { return dates_; }
    QVariantList files() const { return files_; }
    QString remoteDevice() const { return remoteDevice_; }
    QString remoteDate() const { return remoteDate_; }

    Q_INVOKABLE void loadLocalFiles(const QStringList& paths);
    Q_INVOKABLE void openLocalFiles();
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE bool exportTo(const QString& path, const QString& format);
    Q_INVOKABLE void exportFiltered(const QString& format);
    Q_INVOKABLE void refreshDevices();
    Q_INVOKABLE void selectDevice(const QString& device);
    Q_INVOKABLE void selectDate(const QString& date);
    Q_INVOKABLE void loadRemoteFiles(const QStringList& remotePaths);
    Q_INVOKABLE void loadRemoteDate();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void stepForward();
    Q_INVOKABLE void stepBack();
    Q_INVOKABLE void seek(int pos);
    Q_INVOKABLE void seekToSource(int sourceIndex);
    Q_INVOKABLE QString formatDuration(qlonglong ms) const;

    // Loads plaintext sources directly (what loadLocalFiles does after reading the files).
    void ingest(QList<Source> sources);
    // One replay tick after elapsedMs of wall time (the timer passes its own clock).
    void advanceReplayBy(qint64 elapsedMs);
    const LogDataSet& store() const { return store_; }
    const LogEventCatalog& catalog() const { return catalog_; }
    LogRecordListModel& recordsModel() { return recordsModel_; }
    LogRecordListModel& flowModel() { return flowModel_; }
    static QString errorText(const QString& code, const QString& detail);

signals:
    void languageChanged();
    void busyChanged();
    void statusChanged();
    void dataChanged();
    void filterChanged();
    void selectionChanged();
    void currentSessionChanged();
    void replayChanged();
    void playingChanged();
    void remoteChanged();

private:
    bool adminSessionHolds() const;
    void setStatus(const QString& text);
    void setBusy(bool busy);
    template <typename T> void setFilterField(T LogRecordFilter::*field, const T& value);
    void applyRecordFilter();
    void applyFlowFilter();
    void buildSearchTexts();
    void rebuildDerived();
    void buildSummary();
    void resetReplay();
    void setReplayPosition(int pos);
    void advanceReplay();
    void startFetch(const QStringList& remotePaths, const QStringList& localSealedPaths, QList<Source> plainSources);
    void onProgress(int done, int total);
    void onMemoryLogReady(const QString& source, const QByteArray& plaintext, bool truncatedTail);
    void onMemoryFetchFinished(const diagnostics::ClientLogAdminService::Result& result);
    void onBrowsed(const QString& prefix, const QVariantList& entries);
    void onBrowseFailed(const QString& prefix, const QString& code, const QString& detail);
    QString formatTime(qint64 ms) const;
    QString titleOf(int index) const;
    static void wipeSources(QList<Source>& sources);

    QPointer<diagnostics::ClientLogAdminService> adminService_;
    std::function<bool()> adminSession_;
    LogEventCatalog catalog_;
    LogDataSet store_;
    QStringList recordTitles_;
    QStringList searchTexts_;
    LogRecordListModel recordsModel_;
    LogRecordListModel flowModel_;
    LogRecordFilter filter_;
    QString language_ = QStringLiteral("tr");
    bool busy_ = false;
    QString status_;
    QVariantMap summary_;
    QVariantList sessions_;
    QStringList eventNames_;
    int selectedIndex_ = -1;
    int currentSession_ = -1;
    bool flowShowNoise_ = false;
    int replayPos_ = 0;
    QMap<QString, QVariant> replayStateMap_;
    QVariantList replayMarks_;
    QList<MeshPoint> meshPointList_;
    double meshMin_[3] = {0, 0, 0};
    double meshMax_[3] = {0, 0, 0};
    QString meshPlane_ = QStringLiteral("xy");
    QTimer replayTimer_;
    QElapsedTimer tickClock_;
    qint64 replayBudgetMs_ = 0;
    int speed_ = 1;
    bool skipGaps_ = false;
    bool remoteBusy_ = false;
    QString remoteStatus_;
    QVariantList devices_;
    QVariantList dates_;
    QVariantList files_;
    QString remoteDevice_;
    QString remoteDate_;
    QList<Source> pendingPlainSources_;
    QList<Source> fetchedSources_;
    QSet<QString> truncatedSources_;
};

} // namespace fendral::diagnostics::viewer
