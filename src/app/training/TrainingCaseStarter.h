#pragma once

#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace fendral::app {
struct WorkspaceState;
} // namespace fendral::app

namespace fendral::tutorial {
class ITutorialMediaStore;
} // namespace fendral::tutorial

namespace fendral::app {

// Loads the sample scan of a workspace opened as a tutorial training case, as soon as the
// sample file is cached and the workspace's back end is built: a cached sample loads at
// once; otherwise the store is asked for it first and a listener waits. A sample that has
// not arrived within the time limit is logged ("training_sample_failed", with the store's
// reason) and leads to a retry-or-skip question naming that reason (only while training mode
// is still on); a retry asks the server again. The cranial analysis product also gets its comparison sample
// "hsc.sample.compare" with its alignment. Nothing happens without a media store.
// GUI thread only; all waiting is done with single-shot timers on the context object.
class TrainingCaseStarter {
public:
    struct Timing {
        int sampleTimeoutMs = 20000;
        int backendRetryMs = 50;
        int backendAttempts = 100;
    };
    // Title, text, confirm and cancel texts; true when the user confirms.
    using Question = std::function<bool(const QString&, const QString&, const QString&, const QString&)>;
    using StoreProvider = std::function<fendral::tutorial::ITutorialMediaStore*()>;

    TrainingCaseStarter(WorkspaceState* state, QObject* context, StoreProvider store, Question ask, Timing timing);
    TrainingCaseStarter(WorkspaceState* state, QObject* context);
    ~TrainingCaseStarter();
    TrainingCaseStarter(const TrainingCaseStarter&) = delete;
    TrainingCaseStarter& operator=(const TrainingCaseStarter&) = delete;

    void startTrainingCase(const QString& workspaceName);
    void prepareTrainingCompareSample();

    // "[" + the 16 numbers in general format with 10 significant digits, joined by ","
    // + "]"; empty unless there are exactly 16.
    static QString alignmentText(const std::vector<double>& numbers);

private:
    void loadSample(const QString& path, const QString& category, int attempt);
    // Logs why the sample did not arrive in time and, in training mode, asks to try again.
    void reportMissingSample(fendral::tutorial::ITutorialMediaStore& store, const QString& workspaceName,
                             const QString& sampleId);
    bool applyCompareSample();

    WorkspaceState* state_ = nullptr;
    QPointer<QObject> context_;
    StoreProvider store_;
    Question ask_;
    Timing timing_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace fendral::app
