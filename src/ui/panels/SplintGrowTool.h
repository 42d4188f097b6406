#pragma once

#include <QString>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;

namespace fendral::ui {

class ToolPageStatus;

class LengthSpinBox;

// The page of the splint grow step: the whole model scales uniformly by an amount in
// millimetres (0 to 20, shown in the user's length unit) or in percent (0 to 10). Switching
// the unit resets the amount to that unit's default. It computes nothing: the wiring turns
// its signals into grow requests and shows the handler's answers through the setters.
// GUI thread only.
class SplintGrowTool : public QWidget {
    Q_OBJECT
public:
    explicit SplintGrowTool(QWidget* parent = nullptr);

    // Busy disables every input; true also clears an error colour. Status and progress show
    // only while busy.
    void setBusy(bool busy);
    // percent clamped to 0..100; an empty text shows the grow status format with it.
    void setProgress(int percent, const QString& text);
    // An empty text changes nothing; otherwise the status shows it in red.
    void setError(const QString& text);

    int unitMode() const { return unitMode_; }
    LengthSpinBox* amountBox() const { return amount_; }
    QPushButton* millimetreButton() const { return millimetres_; }
    QPushButton* percentButton() const { return percent_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* applyButton() const { return apply_; }
    QLabel* statusLabel() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }

signals:
    void growActivateRequested();
    void applyGrowRequested(double value, int unitMode);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ToolPageStatus statusLine() const;
    void buildUi();
    void connectSignals();
    void applyUnitMode(int mode);
    void refreshMillimetreTexts();

    int unitMode_ = 0;
    QButtonGroup* units_ = nullptr;
    QPushButton* millimetres_ = nullptr;
    QPushButton* percent_ = nullptr;
    LengthSpinBox* amount_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace fendral::ui
