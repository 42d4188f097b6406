#pragma once

namespace fendral::test {

// A diagnostic for repaint waste while a road runs, switched on by FENDRAL_REPAINT_COUNTS=<s>:
// every <s> seconds it writes to stderr, per second, the update requests by receiver class
// (each one syncs and flushes a window), the paint events by widget class and those of the 3D
// views alone, the renders of the 3D views and the timer events by the timer's owner and
// interval. Installs an event filter on the application; call it once the application object
// exists. GUI thread only.
void countRepaintsIfRequested();

} // namespace fendral::test
