/*
 * Makes the widget application for tests, choosing the Qt platform before the object is built,
 * because Qt reads QT_QPA_PLATFORM during construction. The program's fonts are installed once the
 * application exists, and the object is then handed to keptApplication(), which owns it.
 */
#include "core/fonts/ProgramFonts.h"
#include "support/TestApplication.h"
#include "support/TestEnvironment.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace fendral::test {

namespace {

// Screens are laid out in the program's own font, as the program shows them: a missing face
// fails loudly rather than measuring the machine's fallback.
std::unique_ptr<QCoreApplication> withProgramFonts(std::unique_ptr<QCoreApplication> app)
{
    const core::Result<QString> fonts = core::installProgramFonts();
    if (!fonts.ok()) {
        std::fprintf(stderr, "The program's fonts could not be installed (%s).\n", fonts.errorKey.c_str());
        std::abort();
    }
    return app;
}

} // namespace

QCoreApplication* guiApp(bool needsOpenGL)
{
    // The lambda runs only when no application is kept yet; a later call gets the existing object,
    // whatever needsOpenGL says.
    return detail::keptApplication([needsOpenGL](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
        const bool haveDisplay = std::getenv("DISPLAY") != nullptr;
        if (!needsOpenGL || !haveDisplay) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            return withProgramFonts(std::make_unique<QApplication>(argc, argv));
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const int waitMs = 20000;
        if (!waitForDisplay(waitMs))
            std::fprintf(stderr, "The X display %s accepted no connection within %d s.\n", std::getenv("DISPLAY"),
                         waitMs / 1000);
        // The restart handler covers just the constructor, where Qt connects to the display, so
        // later messages go to the previous handler again.
        detail::restartWhenTheXPlatformFails(true);
        auto app = std::make_unique<QApplication>(argc, argv);
        detail::restartWhenTheXPlatformFails(false);
        return withProgramFonts(std::move(app));
    });
}

QCoreApplication* reportPrintingApp()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // Qt wants this attribute set before the application is constructed, so this must be the first
    // call that creates one.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return guiApp();
}

} // namespace fendral::test
