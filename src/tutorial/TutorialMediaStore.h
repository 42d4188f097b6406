#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

namespace fendral::tutorial {

// A cached tutorial sample: where it lies and the numbers recorded with it (a 4 x 4
// alignment matrix has 16).
struct TutorialMediaRecord {
    QString localPath;
    QVector<double> numbers;
};

// The tutorial media store: downloads and caches the tutorial's sample scans and clips.
// Listeners are called on the GUI thread with the id of each sample that becomes available.
class TutorialMediaStore {
public:
    using Listener = std::function<void(const QString& sampleId)>;

    virtual ~TutorialMediaStore() = default;

    // Present only when the sample is cached.
    virtual std::optional<TutorialMediaRecord> resolve(const QString& sampleId) = 0;
    virtual void prefetch(const QStringList& sampleIds) = 0;
    // Moves the id to the front of the download queue when it is not cached.
    virtual void fetchFirst(const QString& sampleId) = 0;
    virtual int addListener(Listener listener) = 0;
    virtual void removeListener(int listenerId) = 0;
};

// The process-wide store, or null while the tutorial system has installed none.
TutorialMediaStore* sharedTutorialMediaStore();
// Installs the store (not owned; null removes it). GUI thread.
void setSharedTutorialMediaStore(TutorialMediaStore* store);

} // namespace fendral::tutorial
