#pragma once

#include "workspace/piechart/EdgeRegion.h"
#include "workspace/piechart/RegionArcs.h"

#include <QColor>
#include <QWidget>

#include <vector>

namespace fendral::workspace {

// The open shell edge drawn as a ring divided into numbered, coloured angular regions.
// The user selects a region with a click, moves it round the ring by dragging it, or drags
// either end handle of the selected region; an end that meets a neighbour's end drags it
// along. Regions never overlap and keep at least the minimum span. Every accepted change
// emits regionsChanged at once, so a drag emits a stream of them. GUI thread only.
class PieChartRegionSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinimumSpanDeg = regionarcs::kDefaultMinimumSpanDeg;
    // Handle hit reach in pixels; handles are drawn with half of it as radius.
    static constexpr int kHandleSize = 12;

    explicit PieChartRegionSelector(QWidget* parent = nullptr);
    ~PieChartRegionSelector() override;

    // Places a copy of the region in the largest free gap, or cuts room from the widest
    // region; its angles are replaced. Nothing happens when no room can be made.
    void addRegion(const EdgeRegion& region);
    // Out-of-range indexes are ignored. The selection follows its region.
    void removeRegion(int index);
    // Clears the selection without emitting regionSelected.
    void clearRegions();
    void setSelectedIndex(int index);
    int selectedIndex() const { return selectedIndex_; }
    // Copies every value of the region except its angles; out-of-range indexes are ignored.
    void updateRegion(int index, const EdgeRegion& region);
    std::vector<EdgeRegion> regions() const { return regions_; }
    void setDarkMode(bool dark);
    bool isDarkMode() const { return darkMode_; }

signals:
    void regionsChanged();
    void regionSelected(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct RegionSector {
        double start = 0.0;
        double span = 0.0;
        int regionIndex = -1;
        QColor colour;
    };

    enum class DragMode { None = 0, Move = 1, StartHandle = 2, EndHandle = 3 };

    struct HandleHit {
        int index = -1;
        bool isStart = true;
    };

    std::vector<regionarcs::Arc> arcs() const;
    void rebuildSectors();
    void changed();
    void select(int index);
    bool hasValidSelection() const;
    HandleHit handleAt(const QPointF& point) const;
    bool isInRing(const QPointF& point) const;
    int sectorAt(double angleDeg) const;
    void beginHandleDrag(const HandleHit& hit, double pressAngle);
    void dragTo(const QPointF& point);
    void endDrag();
    void updateHoverCursor(const QPointF& point);
    QColor shownColour(const RegionSector& sector) const;

    std::vector<EdgeRegion> regions_;
    std::vector<RegionSector> sectors_;
    int selectedIndex_ = -1;
    DragMode dragMode_ = DragMode::None;
    int dragIndex_ = -1;
    double dragStartMouseAngle_ = 0.0;
    double dragStartAngle_ = 0.0;
    double dragSpan_ = 0.0;
    regionarcs::LinkedNeighbour linked_;
    double linkedFarBound_ = 0.0;
    bool darkMode_ = false;
};

} // namespace fendral::workspace
