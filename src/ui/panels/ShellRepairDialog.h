#pragma once

#include "mesh/repair/ShellAnalysis.h"

#include <QDialog>

namespace fendral::ui {

// The choice of repair for a scan with extra or enclosed shells: one line per shell (cells,
// share, inside the largest or not), then "keep the largest shell", "delete the enclosed
// shells" or skip. choice() is kKeepLargest or kDropEnclosed after a repair button, else 0.
// GUI thread only.
class ShellRepairDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kKeepLargest = 2;
    static constexpr int kDropEnclosed = 3;

    ShellRepairDialog(const mesh::ShellReport& report, QWidget* parent);
    // The explanation alone, for the training case.
    static ShellRepairDialog* demo(QWidget* parent);

    int choice() const { return choice_; }

private:
    int choice_ = 0;
};

} // namespace fendral::ui
