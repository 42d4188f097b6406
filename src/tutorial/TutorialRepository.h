#pragma once

#include "tutorial/TutorialFlow.h"
#include "tutorial/TutorialProgress.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <string>

namespace fendral::tutorial {

// Where the tour engine gets its flows and keeps its progress.
class ITutorialRepository {
public:
    virtual ~ITutorialRepository() = default;
    virtual TutorialFlow loadFlow(const std::string& flowId) = 0;
    virtual TutorialProgress loadProgress(const std::string& flowId) = 0;
    // Stores the record; implementations may defer the write.
    virtual void saveProgress(const TutorialProgress& progress) = 0;
    // Removes everything stored for the flow, a pending save of it included.
    virtual void resetProgress(const std::string& flowId) = 0;
};

// Progress in the settings store (organisation, application), one group per flow
// ("global/tutorial/<flowId>", or "users/<id>/tutorial/<flowId>" with a user id).
// Saves are deferred and coalesce: saves within one interval (250 ms) of each other make
// one write, of each flow's last record, one interval after the last save. Pending records
// are kept per flow, so a save of another flow never drops one. The destructor writes what
// is pending. GUI thread only.
class QSettingsTutorialRepository : public QObject, public ITutorialRepository {
    Q_OBJECT
public:
    QSettingsTutorialRepository(QString organisation, QString application, QObject* parent = nullptr,
                                int saveDelayMs = 250);
    ~QSettingsTutorialRepository() override;

    TutorialFlow loadFlow(const std::string& flowId) override;
    // Reads the store only; a record still pending is not consulted.
    TutorialProgress loadProgress(const std::string& flowId) override;
    void saveProgress(const TutorialProgress& progress) override;
    void resetProgress(const std::string& flowId) override;

    // Drops every pending save without writing it (the reset of all tours).
    void discardPending();
    // Writes every pending record now.
    void writePending();

    void setFlowSource(std::function<TutorialFlow(const std::string&)> source) { flowSource_ = std::move(source); }
    void setUserId(std::string userId) { userId_ = std::move(userId); }
    int writeCount() const { return writes_; }

    // Discards the pending saves of every live repository (reset of all tours).
    static void discardAllPending();

private:
    QString groupPath(const std::string& flowId) const;

    QString organisation_;
    QString application_;
    std::string userId_;
    std::function<TutorialFlow(const std::string&)> flowSource_;
    QTimer saveTimer_;
    std::map<std::string, TutorialProgress> pending_;
    int writes_ = 0;
};

// Tutorial preferences holder; the settings scope only.
class ITutorialPreferences {
public:
    virtual ~ITutorialPreferences() = default;
};

class QSettingsTutorialPreferences : public ITutorialPreferences {
public:
    QSettingsTutorialPreferences(QString organisation, QString application)
        : organisation_(std::move(organisation))
        , application_(std::move(application))
    { }

private:
    QString organisation_;
    QString application_;
};

} // namespace fendral::tutorial
