#pragma once

namespace fendral::viewport {

// How far a perspective camera must stand from the centre of an axis-aligned box so that
// the whole box shows, whatever way the camera looks at it: the box's circumscribed sphere
// fits inside the narrower of the two view angles. viewAngleDegrees is the camera's
// vertical view angle, aspect the view's width over its height. A box of zero size, or
// one that would need less than 1, gives 1; a non-positive aspect counts as 1.
double framingDistance(const double bounds[6], double viewAngleDegrees, double aspect);

} // namespace fendral::viewport
