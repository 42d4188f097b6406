#pragma once

#include "torso/design/BraceDesign.h"
#include "torso/design/MouldJob.h"
#include "torso/design/MouldPlan.h"

namespace fendral::geometry::scoliosis {

// The manufacturing plan with its closed mould solid (computeMouldPlan), from the corrected
// torso with every hole whose border reaches into the milled height range closed first
// (mesh::fillHoles: no patch crosses the surface), so the range's cut and its caps meet no
// scan hole. Loops wholly above or below the range are left as they are: the cut drops them.
// A hole no planar patch can close (its border folds over itself in every plane, as scanner
// noise makes it) is closed by the faired 3D fill. Where the solid still has an open or
// non-manifold edge, the triangles within 2 mm of it are taken out and the hole refilled.
// The solid's points are single precision, as its file stores them. Triangles that cross each
// other there (a scan's own folds) are refilled patch by patch
// (volume::repairCrossingsLocally) unless that would open the solid; the plan's mould volume
// is the final solid's. What cannot be mended stays and the solid is then judged by the
// export gate.
// The mould is only read. Cost: the plan twice (once for its range), the boundary loops, the
// patches of the holes in the range and one crossing test of the solid. Any thread.
// cancel (may be null) is looked at between the stages, before each hole and between the
// solid's stages; once set the plan fails with kMouldPlanCancelledKey and has no solid.
// progress (may be empty) hears rising percentages over the whole work.
fendral::scoliosis::ManufacturingPlan millableMouldPlan(const fendral::scoliosis::MouldResult& mould,
                                                        const fendral::scoliosis::BraceDesign& design,
                                                        const std::atomic<bool>* cancel = nullptr,
                                                        const std::function<void(int percent)>& progress = {});

} // namespace fendral::geometry::scoliosis
