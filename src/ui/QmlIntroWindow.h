#pragma once

#include <QObject>

class QEventLoop;
class QQuickView;

namespace fendral::ui {

// The intro animation in a frameless 960 x 600 splash window centred on the primary screen.
// exec() shows "IntroScreen.qml" and waits in a nested event loop (which keeps serving the
// whole application: timers, replies, other windows) until the scene reports
// introFinished(); it returns at once, showing nothing, when the scene cannot be loaded.
// exec() may be called again after it returned. GUI thread only.
class QmlIntroWindow : public QObject {
    Q_OBJECT
public:
    explicit QmlIntroWindow(QObject* parent = nullptr);
    ~QmlIntroWindow() override;

    void exec();

    // The view while an intro is showing, or after a load that failed; null otherwise.
    QQuickView* view() const { return view_; }
    bool isWaiting() const { return loop_ != nullptr; }

public slots:
    // Ends the wait of exec(); nothing when no wait is running.
    void onIntroFinished();

private:
    QQuickView* view_ = nullptr;
    QEventLoop* loop_ = nullptr;
};

} // namespace fendral::ui
