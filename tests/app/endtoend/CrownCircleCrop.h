#pragma once

// The crop step driven by clicks: its page with the point tool on, points clicked into the 3D
// view, Apply Crop, and the cut of a dome-like head scan along a circle around its crown.

#include <QPoint>
#include <QString>

#include <string>
#include <utility>
#include <vector>

class QPushButton;
class vtkPolyData;

namespace fendral::app {
class AppShellWindow;
struct WorkspaceState;
} // namespace fendral::app

namespace fendral::tools::crop {
class CropHandler;
} // namespace fendral::tools::crop

namespace fendral::ui {
class CropTool;
} // namespace fendral::ui

namespace fendral::test {

// The crop step's page with its point tool on, and the crop handler behind it.
struct CropStep {
    ui::CropTool* page = nullptr;
    tools::crop::CropHandler* handler = nullptr;
};

// Moves the workspace to the crop step and waits for its page with the point tool on.
bool goToCropStep(app::WorkspaceState& state, app::AppShellWindow* shell, CropStep& step, std::string& why);

struct LoopResult {
    int markersPlaced = 0;
    bool loopClosed = false;
    int pieces = 0;
    QPushButton* toggle = nullptr;
    QPushButton* confirm = nullptr;
};

// Clicks the points into the 3D view, applies the crop and finds the selection's buttons;
// the pictures' names start with `picture`.
bool clickLoopAndApply(app::WorkspaceState& state, app::AppShellWindow* shell, const CropStep& step,
                       const std::vector<QPoint>& clicks, const QString& picture, LoopResult& result, std::string& why);

// A leg standing along z, cut across at one height by a loop clicked round it.
struct LegCrop {
    int markersPlaced = 0;
    int pieces = 0;
    double keptLow = 0.0; // the kept piece's lowest and highest point
    double keptHigh = 0.0;
};

// On the crop step (moved to by the workspace), with a leg standing along z as the working
// mesh: clicks four points round the front half of its section at that height seen from -y,
// four round the back seen from +y and the first again to close the loop, applies the crop,
// keeps the piece holding the leg's lowest point (its highest with keepLower false) and
// confirms it. Pictures' names start with
// `picture`. False, with the reason in why, when a stage did not come or the loop did not part
// the leg in two.
bool cropLegAt(app::WorkspaceState& state, app::AppShellWindow* shell, double height, bool keepLower,
               const QString& picture, LegCrop& out, std::string& why);

// Where a dome lies: the centre of its rim, the axis towards its crown and its radius.
struct DomeFrame {
    double rimCentre[3] = {0.0, 0.0, 0.0};
    double axis[3] = {0.0, 0.0, 1.0}; // from the rim's centre to the crown
    double radius = 0.0;

    // Height of a point above the rim, along the axis.
    double heightOf(const double* x) const;
    // Lowest and highest point of the piece above the rim.
    std::pair<double, double> heightRange(vtkPolyData* piece) const;
};

// The dome's axis is the short side of its bounds (alignment keeps it on a world axis); its
// rim is the end of that side where the points spread widest.
DomeFrame frameOfDome(vtkPolyData* dome);

// What the crop around the crown did. Heights are above the rim, along the dome's axis.
struct CrownCut {
    DomeFrame frame;
    int markersPlaced = 0;
    bool loopClosed = false;
    int pieces = 0;
    double circleHeight = 0.0; // of the clicked circle
    double chosenLowest = 0.0;
    double chosenHighest = 0.0;
    double otherHighest = 0.0;
    double keptLowest = 0.0;
    double domeHeight = 0.0;
};

// On the crop step of the open product, with a dome as the working mesh: looks at the dome
// from above its crown, clicks ten points on the circle 40 degrees from the crown and an
// eleventh next to the first to close the loop, applies the crop, toggles until the crown is
// the piece to keep and confirms it. Pictures' names start with `picture`.
bool cutAroundTheCrown(app::WorkspaceState& state, app::AppShellWindow* shell, const QString& picture, CrownCut& out,
                       std::string& why);

// Writes a head-like scan as a scanner's file: a dome of 100 mm, 250 rings of 400 segments (a
// fan of 400 slivers at the crown), with 0.3 mm of radial noise from that seed.
bool writeNoisyDomeScan(const QString& path, unsigned seed);

// The checks every cut around the crown of that scan must pass: ten points and a closed loop,
// two pieces, the crown kept and cut near the clicked circle, and Confirm keeping it.
void expectCrownKeptAlongTheCircle(const CrownCut& cut);

} // namespace fendral::test
