#pragma once

#include "ui/panels/HsdFlattenEvents.h"

#include <QImage>
#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace fendral::ui {

class LengthSpinBox;

// The page of the helmet's flatten step: generates the 1:1 cutting template of the shell's
// inner surface, shows it scaled with a one-line summary, and saves it. Page margin, line
// width, contour smoothing and unwrap iterations sit in a folding "Advanced" section. It
// computes nothing: generate sends the boxes (lengths in mm) and the caption format of the
// current language and unit; the wiring shows busy, progress, the template and the status
// through the setters. The page never disables itself: busy comes only from setBusy. While
// busy it shows the progress in percent and a Cancel button (one cancel request per run).
// Save is offered while a template is shown and the page is not busy. GUI thread only.
class HsdFlattenTool : public QWidget {
    Q_OBJECT
public:
    explicit HsdFlattenTool(QWidget* parent = nullptr);

    void setBusy(bool busy);
    // Percent done of the running flattening, 0..100.
    void setProgress(int percent);
    // A null image empties the preview; a non-empty summary shows under it.
    void setPreview(const QImage& image, const QString& summary);
    void clearPreview();
    void setStatusText(const QString& text);

    // The request the generate button sends, from the boxes as they stand.
    HsdFlattenGenerateRequestedEvent currentRequest() const;

    const QImage& patternImage() const { return pattern_; }
    QPushButton* generateButton() const { return generate_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* previewLabel() const { return preview_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* statusLabel() const { return status_; }
    QToolButton* advancedToggle() const { return advancedToggle_; }
    QGroupBox* advancedSection() const { return advanced_; }
    LengthSpinBox* marginBox() const { return margin_; }
    LengthSpinBox* lineWidthBox() const { return lineWidth_; }
    LengthSpinBox* contourSmoothBox() const { return contourSmooth_; }
    QSpinBox* iterationsBox() const { return iterations_; }

signals:
    void generateRequested(fendral::ui::HsdFlattenGenerateRequestedEvent params);
    void saveRequested();
    void cancelRequested();

private:
    void buildLayout();

    QPushButton* generate_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QWidget* progressRow_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* status_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QGroupBox* advanced_ = nullptr;
    LengthSpinBox* margin_ = nullptr;
    LengthSpinBox* lineWidth_ = nullptr;
    LengthSpinBox* contourSmooth_ = nullptr;
    QSpinBox* iterations_ = nullptr;
    QImage pattern_;
};

} // namespace fendral::ui
