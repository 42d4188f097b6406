#pragma once

#include <QString>
#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace fendral::ui {

// Smoothing of the working mesh offered inside a tool page: a four-step level slider
// (import page) or fixed iteration and factor values (export page), an apply button with a
// green applied state for 2500 ms, and a badge when smoothing is recommended. Emits only;
// the wiring turns the signal into a request. GUI thread only.
class SmoothingComponent : public QWidget {
    Q_OBJECT
public:
    explicit SmoothingComponent(QWidget* parent = nullptr, int iterations = 30, float factor = 0.1f,
                                bool useLevels = true);

    void setSmoothingAnalysis(bool recommended, const QString& text);
    // Keeps the badge hidden for that long (ignored below 1 ms).
    void holdHint(int milliseconds);

    QPushButton* applyButton() const { return applyButton_; }
    QLabel* hintBadge() const { return hintBadge_; }
    QSlider* levelSlider() const { return levelSlider_; }
    bool showingApplied() const { return showingApplied_; }

signals:
    // Level mode: 0, 0.0 and the level 0..3; parameter mode: the values and level -1.
    void applySmoothing(int iterations, float factor, int level);

private:
    void buildUi();
    void highlightLevel(int value);
    void onApplyClicked();
    void restoreButton();

    int iterations_ = 30;
    float factor_ = 0.1f;
    bool useLevels_ = true;
    QLabel* title_ = nullptr;
    QSlider* levelSlider_ = nullptr;
    QLabel* levelLabels_[4] = {nullptr, nullptr, nullptr, nullptr};
    QSpinBox* iterationBox_ = nullptr;
    QDoubleSpinBox* factorBox_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QLabel* hintBadge_ = nullptr;
    QString applyText_;
    bool hintVisible_ = false;
    QString hintText_;
    QTimer* appliedTimer_ = nullptr;
    bool showingApplied_ = false;
    QTimer* holdTimer_ = nullptr;
    bool hintHeld_ = false;
    bool clickGuard_ = false;
};

// Uniform remesh of the working mesh offered inside a tool page. GUI thread only.
class UniformRemeshComponent : public QWidget {
    Q_OBJECT
public:
    explicit UniformRemeshComponent(QWidget* parent = nullptr);

    void setBusy(bool busy);
    void showApplied(const QString& text, int milliseconds);

    QPushButton* applyButton() const { return applyButton_; }

signals:
    void applyUniformRemesh();

private:
    QPushButton* applyButton_ = nullptr;
    QString applyText_;
    QTimer* appliedTimer_ = nullptr;
    bool showingApplied_ = false;
    bool busy_ = false;
    bool clickGuard_ = false;
};

} // namespace fendral::ui
