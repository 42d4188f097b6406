#pragma once

#include <QObject>

namespace fendral::ui {

// The intro animation: a frameless 960 x 600 window centred on the screen that runs the
// intro scene; exec() returns once the scene reports it has finished (at once when the
// scene cannot be loaded). GUI thread only.
class QmlIntroWindow : public QObject {
    Q_OBJECT
public:
    explicit QmlIntroWindow(QObject* parent = nullptr);

    void exec();
};

} // namespace fendral::ui
