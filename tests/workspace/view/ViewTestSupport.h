#pragma once

#include <QString>

// The Qt application for workspace tests with a real 3D view: the X platform with the
// view's surface format, and VTK errors and warnings failing the running test. Returns
// false without $DISPLAY, so such tests skip instead of crashing on the offscreen platform.
bool startWorkspaceViewApp();

#define REQUIRE_VIEW_APP()                                                                                             \
    do {                                                                                                               \
        if (!startWorkspaceViewApp()) {                                                                                \
            GTEST_SKIP() << "needs an X server ($DISPLAY) for OpenGL";                                                 \
        }                                                                                                              \
    } while (false)
