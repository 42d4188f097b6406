#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace fendral::workspace {

// The step model of a workspace that QML views bind to as "workspaceModel": the current
// step, the step keys, their display names and descriptions, the dark flag and the
// workspace name. Navigation counts the step names. Every change of the current step
// emits currentStepChanged, stepChanged(step) and canGoNavChanged, in that order.
// GUI thread only.
class WorkspaceModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentStep READ currentStep WRITE gotoStep NOTIFY currentStepChanged)
    Q_PROPERTY(QString currentStepKey READ currentStepKey NOTIFY currentStepChanged)
    Q_PROPERTY(QStringList stepNames READ stepNames NOTIFY stepNamesChanged)
    Q_PROPERTY(QStringList stepDescriptions READ stepDescriptions NOTIFY stepDescriptionsChanged)
    Q_PROPERTY(int stepCount READ stepCount NOTIFY stepCountChanged)
    Q_PROPERTY(bool darkMode READ darkMode WRITE setDarkMode NOTIFY darkModeChanged)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY workspaceNameChanged)
    Q_PROPERTY(bool canGoPrev READ canGoPrev NOTIFY canGoNavChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY canGoNavChanged)
    // A training case: the workspace shows the training patient, never the one chosen before.
    Q_PROPERTY(bool trainingCase READ trainingCase CONSTANT)
    // Whether the product reports when each step's work is done; then only those steps are
    // drawn done, not every step before the current one.
    Q_PROPERTY(bool tracksStepWork READ tracksStepWork NOTIFY stepStatesChanged)
    // One entry per step key: "" (not done), "done" or "failed".
    Q_PROPERTY(QStringList stepStates READ stepStates NOTIFY stepStatesChanged)

public:
    explicit WorkspaceModel(QObject* parent = nullptr, bool trainingCase = false);

    // Asked when Escape is pressed; true means the key was handled. Empty by default.
    std::function<bool()> escapeHook;
    // Whether Undo has something to take back outside the command history (a tool's
    // uncommitted edit). Empty by default.
    std::function<bool()> undoAvailable;

    int currentStep() const { return currentStep_; }
    // Empty when the current step is out of range.
    QString currentStepKey() const;
    const QStringList& stepKeys() const { return stepKeys_; }
    QStringList stepNames() const { return stepNames_; }
    QStringList stepDescriptions() const { return stepDescriptions_; }
    int stepCount() const { return static_cast<int>(stepNames_.size()); }
    bool darkMode() const { return darkMode_; }
    void setDarkMode(bool enabled);
    QString workspaceName() const { return workspaceName_; }
    bool trainingCase() const { return trainingCase_; }

    // Only the workspace template writes the keys (its setSteps).
    void setStepKeys(const QStringList& keys) { stepKeys_ = keys; }

    Q_INVOKABLE void setWorkspaceName(const QString& name);
    Q_INVOKABLE void setStepNames(const QStringList& names);
    Q_INVOKABLE void setStepDescriptions(const QStringList& descriptions);
    Q_INVOKABLE void nextStep();
    Q_INVOKABLE void prevStep();
    Q_INVOKABLE void gotoStep(int step);
    Q_INVOKABLE bool canGoPrev() const;
    Q_INVOKABLE bool canGoNext() const;
    Q_INVOKABLE void resetToFirstStep();
    Q_INVOKABLE void requestHelp();
    Q_INVOKABLE void requestUndo();
    // True when undoAvailable is set and answers true.
    Q_INVOKABLE bool hasUncommittedUndo() const { return undoAvailable && undoAvailable(); }
    Q_INVOKABLE void requestRedo();

    // Step work, for a product that reports it. A failed step blocks every move forward past
    // it (stepBlocked carries its reason) until it is done or cleared; moving back is free.
    bool tracksStepWork() const { return tracksStepWork_; }
    void setTracksStepWork(bool tracks);
    QStringList stepStates() const;
    bool isStepDone(const QString& key) const { return done_.contains(key); }
    bool isStepFailed(const QString& key) const { return failed_.contains(key); }
    // The reason a failed step failed with; empty when it did not fail.
    QString stepFailure(const QString& key) const { return failed_.value(key); }
    void setStepDone(const QString& key, bool done);
    void setStepFailed(const QString& key, const QString& reason);
    void clearStepWork();

signals:
    void currentStepChanged();
    void stepNamesChanged();
    void stepDescriptionsChanged();
    void stepCountChanged();
    void darkModeChanged();
    void workspaceNameChanged();
    void stepChanged(int step);
    void canGoNavChanged();
    void undoRequested();
    void redoRequested();
    void welcomeRequested();
    void exitRequested();
    void helpRequested();
    void stepStatesChanged();
    // A move forward was refused: the text names the failed step and its reason.
    void stepBlocked(const QString& text);

private:
    void moveTo(int step);
    // The refusal text when a failed step lies before step; empty when the move may go.
    QString blockedBefore(int step) const;

    int currentStep_ = 0;
    QStringList stepKeys_;
    QStringList stepNames_;
    QStringList stepDescriptions_;
    bool darkMode_ = false;
    bool trainingCase_ = false;
    QString workspaceName_;
    bool tracksStepWork_ = false;
    QSet<QString> done_;
    QHash<QString, QString> failed_; // step key -> reason
};

} // namespace fendral::workspace
