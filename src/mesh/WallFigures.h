#pragma once

namespace fendral::mesh {

// The wall the product measured on its device, in mm; thinnest < 0 when it does not know it,
// thickest < thinnest when only the thinnest was measured.
struct WallFigures {
    double thinnestMm = -1.0;
    double thickestMm = -1.0;
    bool known() const { return thinnestMm >= 0.0; }
};

// What a page or a report names of a device's wall where its export gate measures the wall by
// rays (byRays): once the surface as it stands was measured, the 5th to 95th percentile, a
// thinner patch (0: none found), and whether the gate's wall criteria pass; and the least the
// 5th percentile may be.
struct ExportWallReading {
    bool byRays = false;
    bool measured = false;
    double lowMm = 0.0;
    double highMm = 0.0;
    double thinPatchMm = 0.0;
    double leastMm = 0.0;
    bool ok = false;
};

} // namespace fendral::mesh
