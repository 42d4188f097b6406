#pragma once

#include <QWidget>

class QPushButton;

namespace fendral::ui {

class SmoothingComponent;

// The page of the export step: smoothing before export, the model export button and the
// PDF report button, which stays hidden unless the export binder shows it. Emits only; the
// binder does the export. GUI thread only.
class ExportTool : public QWidget {
    Q_OBJECT
public:
    explicit ExportTool(QWidget* parent = nullptr);

    SmoothingComponent* smoothing() const { return smoothing_; }
    QPushButton* exportButton() const { return exportButton_; }
    QPushButton* pdfButton() const { return pdfButton_; }

signals:
    void exportFileRequested();
    void exportPdfRequested(bool includeComparison);

private:
    void buildUi();
    void connectSignals();

    SmoothingComponent* smoothing_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* pdfButton_ = nullptr;
};

} // namespace fendral::ui
