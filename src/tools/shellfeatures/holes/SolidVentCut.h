#pragma once

// Vents through the wall of a closed shell. Cutting the openings away alone would open both
// skins and leave two rims per vent, so the shell would no longer close; here every vent goes
// through the whole wall under it and its two rims are joined by a tube of triangles wound
// like the skins, so the shell stays one closed, consistently wound solid.
//
// Pure VTK on the calling thread (the cut's worker); the inputs are only read. Cost: one cell
// locator and two line queries per vent, the opening cut itself (PatternCuttingService), and a
// linear pass over the cut's edges per attempt (at most three attempts).

#include "tools/cutting/PatternCuttingService.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class vtkCellLocator;
class vtkPolyData;

namespace fendral::tools::shellfeatures {

// The skin of a closed shell that faces away from the centre of its points (cell normal, averaged
// over the few triangles round it so a scan's noise does not tilt it, within 60 degrees of the
// direction from that centre, which leaves out a flat rim band), as an open surface of its own
// with those averaged cell normals and the shell's point normals: on it the vent layout finds
// the helmet's edge as open edges and keeps its vents off it. The shell must come from
// triangulateWithNormals. Null for a null shell or one without cell normals.
vtkSmartPointer<vtkPolyData> outwardSkinOf(vtkPolyData* shell);

// An outward skin with a cell locator over it, built once for every layout of the vents on that
// skin (ventsClearOfTheirSkin). It holds its own copy of the skin's points and polygons, so an
// edit of the shell in place never reaches it: it answers for the skin as it was built. Building
// costs that copy and O(cells log cells) (about 12 ms for a skin of 300,000 triangles);
// each vent then costs one line query. Thread-safe: VTK's cell locator answers one query at a
// time, so the queries of several threads take turns.
class VentSkinLocator {
public:
    // A null skin or one without cells keeps every vent.
    explicit VentSkinLocator(vtkPolyData* skin);
    ~VentSkinLocator();
    VentSkinLocator(const VentSkinLocator&) = delete;
    VentSkinLocator& operator=(const VentSkinLocator&) = delete;

    // True when the segment from `from` to `to` meets the skin.
    bool meets(const double from[3], const double to[3]) const;

private:
    vtkSmartPointer<vtkPolyData> skin_;
    vtkSmartPointer<vtkCellLocator> locator_;
    mutable std::mutex queries_;
};

// The vents laid out on that skin whose axis, going in from the vent within `thickestWallMm`,
// meets no other sheet of the same skin. Where a scan's fold or bump lays the skin over itself
// under a vent, the cut takes the sheet a tenth of a millimetre in for the wall's other skin,
// cuts one skin only and has to leave the vent out; the layout leaves it out first, so the
// vents shown are the vents cut. The first form builds the skin's locator for this call.
std::vector<PatternPoint> ventsClearOfTheirSkin(vtkPolyData* skin, std::vector<PatternPoint> vents,
                                                double thickestWallMm);
std::vector<PatternPoint> ventsClearOfTheirSkin(const VentSkinLocator& skin, std::vector<PatternPoint> vents,
                                                double thickestWallMm);

struct SolidVentCut {
    vtkSmartPointer<vtkPolyData> solid; // null: nothing was cut (no vent went through), or cancelled
    int ventsCut = 0;
    int ventsLeftOut = 0; // no wall under them within reach, or their rims did not pair up
    std::vector<PatternPoint> vents; // as cut: at the middle of the wall, deep enough for both skins
};

// Cuts the openings (laid out on one skin, axis along its normal) through the closed shell:
// each is moved to the middle of the wall under it (at most thickestWallMm thick) and made deep
// enough to pass both skins; a vent whose cut leaves other than one rim on each skin (at the
// helmet's edge, over a fold) is left out and the rest cut again. The result is closed, each
// edge used by two triangles in opposite directions; null when no vent is left, when the shell
// is not closed where the vents go, or when cancel is set. progress gets 0..100.
SolidVentCut cutVentsThroughSolid(vtkPolyData* shell, std::vector<PatternPoint> openings, double radiusMm,
                                  double edgeLengthMm, PatternShape shape, double thickestWallMm,
                                  const std::function<void(int)>& progress, const std::atomic<bool>* cancel);

} // namespace fendral::tools::shellfeatures
