#pragma once

namespace fendral::ui {

// 0 medial, 1 lateral longitudinal arch.
enum InsolesArchRegion : int { ArchMedial = 0, ArchLateral = 1 };

// One region's fill as the arch fill page sets it: amount in the unit's numbers (positive
// fills, negative presses), unit 0 millimetres or 1 percent of the medial arch height, edge
// blend in millimetres.
struct InsolesArchFillParams {
    double amount = 0.0;
    int unit = 0;
    double blend = 15.0;
};

} // namespace fendral::ui
