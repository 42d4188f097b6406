#pragma once

class QTimer;

namespace fendral::ui {

// The common beat of the busy animations (spinners, sliding bars): frames of kBusyFrameMs
// counted on the steady clock. Indicators that step on these boundaries change together, so
// one repaint of their window shows them all; in a window holding an OpenGL view every
// repaint recomposes the whole window, which a software rasteriser pays for in full.
constexpr int kBusyFrameMs = 100;

// The frame the steady clock is in now.
long long busyFrameNow();

// Starts the single-shot, precise timer for the next frame boundary.
void startAtNextBusyFrame(QTimer& timer);

} // namespace fendral::ui
