#pragma once

#include "mesh/repair/ShellAnalysis.h"

#include <QDialog>
#include <QString>

class QButtonGroup;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace fendral::ui {

// The choice of repair for a scan whose shell analysis found several independent surface
// shells (duplicate shells, or a double wall from the scanner's registration): one line per
// shell with a bar of its size, then "keep the largest shell" or "remove the enclosed
// shells", or skip. Non-modal, on top, deleted on close; read decision() once it finished.
// GUI thread only.
class DuplicateShellDialog : public QDialog {
    Q_OBJECT
public:
    // Decision codes.
    static constexpr int kClosed = 0;
    static constexpr int kSkip = 1;
    static constexpr int kKeepLargest = 2;
    static constexpr int kRemoveEnclosed = 3;

    DuplicateShellDialog(const mesh::ShellReport& report, QWidget* parent = nullptr);

    // The explanation with example shells, for the tutorial; not shown yet.
    static DuplicateShellDialog* showDemo(QWidget* parent);

    int decision() const { return decision_; }

    // The text of shell `index` of a list whose largest shell has `largestFaces` faces.
    static QString shellLine(int index, const mesh::ShellInfo& shell, std::int64_t largestFaces);

public slots:
    void onApplyClicked();
    void onSkipClicked();

private:
    void fillShellList(const mesh::ShellReport& report);

    int decision_ = kClosed;
    QRadioButton* strategyA_ = nullptr;
    QRadioButton* strategyB_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* skipButton_ = nullptr;
    QLabel* description_ = nullptr;
    QListWidget* shellList_ = nullptr;
};

} // namespace fendral::ui
