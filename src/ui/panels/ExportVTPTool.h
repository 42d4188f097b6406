#pragma once

#include <QWidget>

class QPushButton;

namespace fendral::ui {

// The page of the raw VTP export step: one button asking for the export. GUI thread only.
class ExportVTPTool : public QWidget {
    Q_OBJECT
public:
    explicit ExportVTPTool(QWidget* parent = nullptr);

    QPushButton* button() const { return button_; }

signals:
    void exportFileRequested();

private:
    QPushButton* button_ = nullptr;
};

} // namespace fendral::ui
