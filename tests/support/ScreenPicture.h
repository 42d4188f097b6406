#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

namespace fendral::test {

// Pictures taken from the X server: what reached the screen, not what a widget renders
// offscreen (QWidget::grab renders OpenGL widgets into a framebuffer of their own and can
// show a view the screen does not).

// Points the test process at an X server of its own (an Xvfb on a free display, stopped when
// the process ends), so windows of tests running in parallel cannot cover the pictures.
// Call before the Qt application exists; afterwards, or when Xvfb cannot start, the shared
// display stays in use. Needs $DISPLAY to be set at all (no X, no OpenGL tests). The first
// call decides the screen's size ("width x height" in pixels).
void usePrivateXServer(const char* screenSize = "1920x1080");

// The window holding the widget as the X server shows it, in device pixels. Saved as
// <artifact dir>/<name>.png when a name is given.
QImage screenPictureOf(const QWidget* widget, const QString& name = {});

// The same once the screen has settled: events are processed for at least minimumMs, then
// the window is taken until two pictures in a row are alike (or 15 s have passed), so a frame
// a loaded machine draws late is not missed.
QImage settledScreenPictureOf(const QWidget* widget, const QString& name = {}, int minimumMs = 250);

// For a window that never settles (a running animation): pictures are taken until ready
// holds for one (or timeoutMs have passed), and that one, or the last, is returned and saved as
// <artifact dir>/<name>.png when a name is given.
QImage screenPictureOnceShown(const QWidget* widget, const std::function<bool(const QImage&)>& ready,
                              const QString& name = {}, int timeoutMs = 15000);

// What the X server shows in a rectangle of the screen (global coordinates), read from the root
// window by xwd: the way a person sees overlapping windows, where one window's own picture can be
// right while the screen is not. Null when xwd is missing or fails. Saved like the others.
QImage rootScreenPictureAt(const QRect& area, const QString& name = {});

// Clicks of the X pointer's wheel (buttons 4 up, 5 down) at the widget's centre, through
// xdotool, so Qt delivers and passes them on as it does for a person's wheel. False when
// xdotool is missing or fails.
bool turnWheelOver(QWidget* widget, bool down, int clicks);

// The widget's rectangle in a screen picture of its window (device pixels).
QRect deviceRectIn(const QImage& picture, const QWidget* widget);

// Mean colour distance (0..441) between two pixels.
double pixelDistance(QRgb a, QRgb b);

// Median luminance (0..255) of a picture sampled on a coarse grid: a window's background,
// whatever sits on it; -1 for an empty picture.
double medianLuminance(const QImage& picture);

// The luminance (0..255) of the box's lightest pixel minus that of its darkest: how far a
// text stands out from the background it is drawn on; -1 when the box holds no pixel.
int lightnessRange(const QImage& picture, const QRect& box);

// A vertical background gradient fills the rectangle: sampled down a column away from the
// edges, no sample is near black and the top is clearly lighter than the bottom. Explains
// a failure in why.
bool showsVerticalGradient(const QImage& picture, const QRect& area, QString* why);

// Share (0..1) of the pixels of box that differ clearly (distance above 40) from the
// background sampled on the same row at referenceX.
double shareUnlikeBackground(const QImage& picture, const QRect& box, int referenceX);

// Share (0..1) of the pixels of box, sampled every second row and column, that differ
// clearly (distance above 40) between two pictures of the same size.
double changedShare(const QImage& before, const QImage& after, const QRect& box);

// Share of the box's pixels (inside the picture) within `within` of the colour (pixelDistance).
double shareOfColour(const QImage& picture, const QRect& box, const QColor& colour, double within = 40.0);

} // namespace fendral::test
