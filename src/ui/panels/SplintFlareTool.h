#pragma once

#include "geometry/splint/FlareSegment.h"

#include <QMetaType>
#include <QString>
#include <QWidget>

#include <vector>

Q_DECLARE_METATYPE(std::vector<fendral::splintFlare::FlareSegment>)

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace fendral::ui {

class ToolPageStatus;

// The page of the rim flare step: the segments the user picked on the shell's rim, each with
// its own flare angle (0 to 60 degrees) and depth (3 to 20 mm), three global parameters and
// Apply. A segment's record always holds what its row shows: reported defaults outside the
// boxes' ranges are clamped into them. The list changes only through the segment slots; the
// page's own buttons only ask. GUI thread only.
class SplintFlareTool : public QWidget {
    Q_OBJECT
public:
    explicit SplintFlareTool(QWidget* parent = nullptr);

    const std::vector<splintFlare::FlareSegment>& segments() const { return segments_; }

    void setBusy(bool busy);
    void setProgress(int percent, const QString& text);
    void setError(const QString& text);

    QPushButton* addEdgeButton() const { return addEdge_; }
    QPushButton* clearAllButton() const { return clearAll_; }
    QWidget* splitBanner() const { return banner_; }
    QLabel* splitText() const { return bannerText_; }
    QPushButton* splitDoneButton() const { return done_; }
    QListWidget* segmentList() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    QPushButton* applyButton() const { return apply_; }
    QDoubleSpinBox* falloffBox() const { return falloff_; }
    QSpinBox* bandSmoothingBox() const { return bandSmoothing_; }
    QSpinBox* rimSmoothingBox() const { return rimSmoothing_; }

public slots:
    void onSegmentAdded(int segmentId, int ringIndex, qlonglong ringSize, double colorR, double colorG, double colorB,
                        double defaultAngleDeg = 15.0, double defaultOffsetMm = 8.0);
    void onSegmentEndpointSet(int segmentId, int slot, qlonglong vertexIdxInRing);
    void onSegmentRemoved(int segmentId);
    void onSegmentsCleared();
    void onSplitModeChanged(bool active, int sourceSegmentId, int splitPointCount);

signals:
    void splintFlareActivateRequested();
    void addSegmentByPickingRequested();
    void clearAllSegmentsRequested();
    void splitSegmentRequested(int segmentId);
    void deleteSegmentRequested(int segmentId);
    void splitCommitRequested();
    void splitCancelRequested();
    void applySegmentsRequested(std::vector<splintFlare::FlareSegment> segments, double falloffK, int smoothingPasses,
                                int rimSmoothingPasses);
    void editSegmentEndpointsRequested(int segmentId);
    void flipSegmentArcRequested(int segmentId, bool arcShortWay);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ToolPageStatus statusLine() const;
    void buildUi();
    void connectSignals();
    QWidget* buildRow(const splintFlare::FlareSegment& segment);
    splintFlare::FlareSegment* recordOf(int segmentId);
    void refreshListState();

    std::vector<splintFlare::FlareSegment> segments_;
    QString addEdgeText_;
    QPushButton* addEdge_ = nullptr;
    QPushButton* clearAll_ = nullptr;
    QWidget* banner_ = nullptr;
    QLabel* bannerText_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QGroupBox* segmentsGroup_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QToolButton* advanced_ = nullptr;
    QGroupBox* global_ = nullptr;
    QDoubleSpinBox* falloff_ = nullptr;
    QSpinBox* bandSmoothing_ = nullptr;
    QSpinBox* rimSmoothing_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace fendral::ui
