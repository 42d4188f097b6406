#pragma once

#include <QWidget>

#include <string>

class QPushButton;

namespace fendral::ui {

// One socket file of the socket selection page: a borderless widget holding a single
// pointing-hand button captioned with the socket's name (UTF-8).
class SocketObject : public QWidget {
    Q_OBJECT
public:
    explicit SocketObject(QWidget* parent = nullptr, const std::string& text = "SOCKET");

    QPushButton* button() const { return button_; }

private:
    QPushButton* button_ = nullptr;
};

} // namespace fendral::ui
