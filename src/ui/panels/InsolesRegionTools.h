#pragma once

#include <QString>
#include <QWidget>

#include <string>

class QLabel;
class QPushButton;
class QRadioButton;

namespace fendral::ui {

// The insole region page: which foot region is being marked ("firstMetatarsal",
// "fifthMetatarsal", "heel"), apply the marked selection or apply it inverted. Emits only.
// GUI thread only.
class InsolesRegionSelectionTool : public QWidget {
    Q_OBJECT
public:
    explicit InsolesRegionSelectionTool(QWidget* parent = nullptr);

    QRadioButton* regionButton(int index) const { return regions_[index]; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* invertButton() const { return invert_; }

signals:
    void regionSelected(std::string regionId);
    void applySelectionRequested();
    void reverseSelectionRequested();

private:
    QRadioButton* regions_[3] = {nullptr, nullptr, nullptr};
    QPushButton* apply_ = nullptr;
    QPushButton* invert_ = nullptr;
};

// The insole shell page: explains that the shell is built from the cropped sole's open edge,
// asks for it, and shows the last attempt's result (neutral on success, dark red otherwise).
// GUI thread only.
class InsolesShellTool : public QWidget {
    Q_OBJECT
public:
    explicit InsolesShellTool(QWidget* parent = nullptr);

    void setResultText(bool success, const QString& text);

    QPushButton* applyButton() const { return apply_; }
    QLabel* resultLabel() const { return result_; }

signals:
    void applyShellRequested();

private:
    QPushButton* apply_ = nullptr;
    QLabel* result_ = nullptr;
};

} // namespace fendral::ui
