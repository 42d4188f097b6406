#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>

class QMenu;
class QWidget;

namespace fendral::tutorial {

class ITutorialPreferences;
class ITutorialRepository;
class TutorialBridge;
class TutorialFaqController;
class TutorialOrchestrator;

// The menu under the workspace's help button: restart the tour, jump to a chapter (finished
// ones ticked, the current one bold), the questions for this step or all of them, close the
// tour. Built afresh each time it opens. GUI thread only.
class TutorialHelpMenu : public QObject {
    Q_OBJECT
public:
    TutorialHelpMenu(TutorialOrchestrator* orchestrator, TutorialBridge* bridge, ITutorialPreferences* preferences,
                     ITutorialRepository* repository, QString flowId, QObject* parent = nullptr);

    TutorialFaqController* faqController = nullptr;
    std::function<QString()> currentStepKeySource;

    // Null when nothing was shown (no host, no orchestrator, or a flow without chapters).
    QMenu* popup(QWidget* host, QPoint globalPos);
    void restartTour();

    static QString styleSheet(bool dark);

private:
    QPointer<TutorialOrchestrator> orchestrator_;
    QPointer<TutorialBridge> bridge_;
    ITutorialPreferences* preferences_ = nullptr;
    ITutorialRepository* repository_ = nullptr;
    QString flowId_;
};

} // namespace fendral::tutorial
