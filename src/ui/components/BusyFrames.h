#pragma once

class QTimer;

namespace fendral::ui {

// The common beat of the busy animations (spinners, sliding bars): frames of kBusyFrameMs
// counted on the steady clock. Indicators that step on these boundaries change together, so
// one repaint of their window shows them all; in a window holding an OpenGL view every
// repaint recomposes the whole window, which a software rasteriser pays for in full: at ten
// frames a second that took about a tenth of the processor time a long shell build waits on,
// at five about half of that.
constexpr int kBusyFrameMs = 200;

// The frame the steady clock is in now.
long long busyFrameNow();

// Starts the single-shot, precise timer for the next frame boundary.
void startAtNextBusyFrame(QTimer& timer);

} // namespace fendral::ui
