#pragma once

// What every end-to-end test does before and around its own road through the program:
// a local backend with one clinic user, the program started in this process, sign-in,
// a product opened, real clicks on QML items, and pictures from the X screen.

#include "core/geometry/Vec3.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/DesignSnapshot.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QQuickItem;
class QQuickWidget;

#include <vector>

class QPoint;
class vtkPolyData;
class QQuickWidget;
class QTemporaryDir;
class QTimer;

namespace fendral::viewport {
class VtkWidget;
}

namespace fendral::app {
class AppShellWindow;
class ApplicationManager;
struct WorkspaceState;
} // namespace fendral::app

namespace fendral::mesh {
class Mesh;
} // namespace fendral::mesh

namespace fendral::ui {
class CropTool;
} // namespace fendral::ui

namespace fendral::tutorial {
class TutorialBootstrap;
} // namespace fendral::tutorial

namespace fendral::workspace {
class WorkspaceModel;
} // namespace fendral::workspace

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::test {

class LocalBackendProcess;

// Why an end-to-end run cannot happen in this environment; empty when it can. Sign-in keeps
// its refresh token in the Secret Service, so a D-Bus session with an unlocked keyring is
// needed besides the X display (scripts/test.sh provides both).
std::string endToEndSkipReason();

// Starts the local backend with one clinic and one user in it (holding the roles,
// comma-separated, when given), and points the program at it.
bool startBackendForProgram(LocalBackendProcess& backend, const std::string& email, const std::string& password,
                            const std::string& clinic, std::string* why, const std::string& roles = {});

// The password of the one user the end-to-end tests sign in with.
inline constexpr const char* kTestPassword = "a-long-test-password-42";

// The helmet product's name on the welcome screen.
inline const QString kHelmetProduct = QStringLiteral("Vava Vuvavi Rodezi");

// Writes a generated scan as a binary PLY file, the way a scanner hands it over; false when
// the file could not be written.
bool writeScanFile(vtkPolyData* scan, const QString& path);

// Starts the local backend with one user of that email (password kTestPassword) in a test
// clinic, runs the program and drives it as runProgram does, then reports every failure the
// drive collected in failures as a failure of the running test. Fails when the backend did not
// start. The user holds the roles (comma-separated) when given.
::testing::AssertionResult runProgramWithBackend(const std::string& email,
                                                 const std::function<void(app::ApplicationManager&)>& drive,
                                                 const std::vector<std::string>& failures,
                                                 const std::string& roles = {});

// Writes the scan into files as fileName, the way writeScanFile does, then runs the program as
// runProgramWithBackend does, handing drive the written file's path. Fails when the file could
// not be written or the backend did not start.
::testing::AssertionResult
runProgramOnScan(const QTemporaryDir& files, const QString& fileName, vtkPolyData* scan, const std::string& email,
                 const std::function<void(app::ApplicationManager&, const QString& scanPath)>& drive,
                 const std::vector<std::string>& failures);

// Skips the running test where an end-to-end run cannot happen here (endToEndSkipReason).
#define FENDRAL_SKIP_WITHOUT_END_TO_END()                                                                              \
    if (const std::string endToEndSkip = ::fendral::test::endToEndSkipReason(); !endToEndSkip.empty())                 \
    GTEST_SKIP() << endToEndSkip

// Runs the program in this process, on an X server of its own, and calls drive from inside
// its event loop once it has started. The loop is ended with code 7 when it runs longer than timeoutMs, and with 8 when
// drive returns without the shell having committed to quit. Returns the loop's result.
int runProgram(const std::function<void(app::ApplicationManager&)>& drive, int timeoutMs = 600000);
// Every shipped tour is stored as skipped before runProgram starts the program, unless a test
// sets guidedToursWanted() (then each workspace offers its tour to a new user).
void skipGuidedTours();
bool& guidedToursWanted();

// Signs in on the shell's form and waits for the product choice; a resumed stored session
// counts as signed in. Explains a failure in why.
bool signInToWelcome(app::AppShellWindow* shell, const std::string& email, const std::string& password,
                     std::string* why);

// Clicks the product's button on the welcome screen (the variant's, "cnc", when given) and
// waits until its workspace is built.
bool openProduct(app::ApplicationManager& app, const QString& product, std::string* why,
                 const QString& variant = QString());

// From the welcome screen, by clicks: the patient registry, a new patient of that name typed and
// created, its row clicked; back on the welcome screen with it chosen. Explains a failure in why.
bool createAndChoosePatient(app::AppShellWindow* shell, const QString& name, std::string* why);

// Signs in, opens the product (in the variant, when given) and loads the scan file as its
// working mesh through the import page's open dialog (importThroughOpenDialog), waiting for it
// at each step. Explains a failure in why.
bool openProductWithScan(app::ApplicationManager& app, const std::string& email, const std::string& password,
                         const QString& product, const QString& scanPath, std::string* why,
                         const QString& variant = QString());

// The rigid motion carrying corresponding points of one surface onto another with the same
// point order (a scan and its import, which may move it): x -> movedOrigin + R (x - origin).
struct RigidMotion {
    core::Vec3 origin{}, movedOrigin{};
    std::array<core::Vec3, 3> from{}, to{};
    core::Vec3 apply(const core::Vec3& p) const;
    core::Vec3 turn(const core::Vec3& v) const { return apply(origin + v) - movedOrigin; }
};
RigidMotion motionBetween(vtkPolyData* from, vtkPolyData* to);

// Moves the workspace to the step of that key; false with the reason in why when the product
// has no such step.
bool goToStep(app::WorkspaceState& state, const QString& stepKey, std::string* why);

// Moves the workspace to the step of that key and waits until the window shows its page of
// type Page; null with the reason in why when the step or its page is missing.
template <typename Page> Page* shownStepPage(QWidget* window, const QString& stepKey, std::string* why);

template <typename Page>
Page* showStepPage(QWidget* window, app::WorkspaceState& state, const QString& stepKey, std::string* why)
{
    return goToStep(state, stepKey, why) ? shownStepPage<Page>(window, stepKey, why) : nullptr;
}

// Waits until the window shows its page of type Page for the step; null with the reason in
// why when it does not come.
template <typename Page> Page* shownStepPage(QWidget* window, const QString& stepKey, std::string* why)
{
    Page* page = nullptr;
    const bool shown = waitUntil(
        [&] {
            page = window->findChild<Page*>();
            return page && page->isVisible();
        },
        30000);
    if (!shown) {
        *why = "the " + stepKey.toStdString() + " page is not shown";
        return nullptr;
    }
    return page;
}

// Lets the event loop run for that long, so views settle before a picture or a reading.
void settle(int ms);

// Presses Apply Crop on the crop page and waits until it offers the pieces to keep.
bool applyCrop(ui::CropTool* page, std::string* why);

// The item of that object name in any QML view of the window, with the view that shows it.
QQuickItem* findInWindow(QWidget* window, const QString& name, QQuickWidget** view = nullptr);

// A real mouse click in the middle of the visible QML item of that name; false when there is
// no such item or it is hidden.
bool clickItem(QWidget* window, const QString& name);

// The window as the X server shows it, saved as <artifact dir>/<artefact>.png.
QImage grabScreen(app::AppShellWindow* shell, const QString& artefact);

// The workspace's working mesh ("default"); null when there is none.
mesh::Mesh* workingMesh(app::WorkspaceState& state);

// A copy of the open workspace's helmet design; a fresh one when the product has none.
tools::helmet::session::DesignSnapshot helmetDesign(app::WorkspaceState& state);

// The working mesh's point coordinates, x y z after each other; empty without a mesh.
std::vector<double> workingCoordinates(app::WorkspaceState& state);

// The open workspace's tour, or null; the id of the step its card shows (empty without one).
tutorial::TutorialBootstrap* workspaceTour(app::WorkspaceState& state);
std::string tourStepOf(tutorial::TutorialBootstrap* tour);

// Signs in, opens the product without a scan and shows the window at 1600 x 1000, not
// maximised. Explains a failure in why.
bool openProductInWindow(app::ApplicationManager& app, const std::string& email, const std::string& password,
                         const QString& product, std::string* why);

// Loads a scan the way a clinician does: a real mouse click on the Open button of the import
// page the window shows, then, once the open dialog is the active modal window, a click into
// its file name field, the path typed key by key and Return; waits until that load has
// finished and the working mesh is there (a mesh shown before does not count). False with the
// reason (naming the scan as `scan`) in why.
bool importThroughOpenDialog(app::AppShellWindow* shell, app::WorkspaceState& state, const QString& scanPath,
                             const std::string& scan, std::string* why);

// Signs in as a user new to the product, opens it as openProductInWindow does and waits
// until the product's tour is running; the tour, or null with the reason in why.
tutorial::TutorialBootstrap* openProductOnItsTour(app::ApplicationManager& app, const std::string& email,
                                                  const std::string& password, const QString& product,
                                                  std::string* why);

// Points the 3D view's camera at focus from `distance` along the unit direction `from`, with
// that up and a 30° view angle, renders and lets the view settle for settleMs.
void lookAt(app::WorkspaceState& state, const core::Vec3& focus, const core::Vec3& from, const core::Vec3& up,
            double distance, int settleMs);

// Where a world point shows in the 3D view, in widget coordinates.
QPoint widgetPointOf(viewport::VtkWidget* view, const double world[3]);

// Clicks the world points one after the other (those shown at least 20 pixels inside the
// view), a press and a release each, until done() holds within 1.5 s of a click; false when
// it never did.
bool clickPointsUntil(viewport::VtkWidget* view, const std::vector<std::array<double, 3>>& points,
                      const std::function<bool()>& done);

// Looks at the surface point from 400 mm along its normal (up as the view's up), clicks it in
// the 3D view and waits until the head markers number one more; false when none came.
bool clickHeadLandmark(app::WorkspaceState& state, const double point[3], const double normal[3], const double up[3]);

} // namespace fendral::test

class vtkPolyData;

namespace fendral::test {

// Answers the next file dialog (Qt's own) that shows within timeoutMs: picks the file type
// whose name starts with typePrefix by typing it into the type box (when typePrefix is not
// empty), enters the path into the file name field and confirms with Return. *answered tells
// whether the dialog took the path; *openedIn, when given, the folder the dialog opened in.
void answerNextFileDialog(const QString& path, const QString& typePrefix, bool* answered, int timeoutMs = 60000,
                          QString* openedIn = nullptr);

// Types the text into the next text question (Qt's input dialog) that shows within timeoutMs
// and confirms it with Return; *answered tells whether the question closed.
void answerNextTextQuestion(const QString& text, bool* answered, int timeoutMs = 60000);

// Presses the key on the next question box that shows within timeoutMs; *asked receives
// its title and text.
void answerNextQuestion(int key, QString* asked, int timeoutMs = 60000);

// Waits (polling, without blocking the dialog's own loop) for the program's alert that shows
// within timeoutMs, keeps its message and closes it with Escape.
void answerNextAlert(QString* message, int timeoutMs = 60000);

// Clicks the buttons (QMessageBox::StandardButton values) on the question boxes that show one
// after another within timeoutMs, one button per box; *asked receives each box's title and text.
// The watch stops once every button was clicked or the time is up; deleting the returned timer
// stops it earlier (hold it in a QPointer: it deletes itself when it stops).
QTimer* answerQuestionsInTurn(const std::vector<int>& buttons, QStringList* asked, int timeoutMs = 60000);

// Clicks, with a real mouse click, the confirming button (or with confirm false the cancelling
// one) of the next program question (AppConfirmDialog) that shows within timeoutMs; *asked
// receives its title and message, *answered tells whether a button was clicked. seen runs while
// the question shows, before the click (for a picture).
void answerNextConfirmation(bool confirm, QString* asked, bool* answered, std::function<void()> seen = {},
                            int timeoutMs = 60000);

// Like clickItem, but only among the QML views on screen: the window keeps hidden copies of
// some views (the tool bar) whose items look visible.
bool clickShownItem(QWidget* window, const QString& name);

// Clicks the bubble of that step in the tool bar's step strip and waits until the step is
// the current one. Explains a failure in why.
bool clickStep(app::WorkspaceState& state, QWidget* window, const QString& stepKey, std::string* why);

// Where the step strip's bubble of that step shows in a picture of the window from the X
// screen (empty when it is not shown), and the share of its pixels within 30 of colour.
QRect stepBubbleRect(const QImage& picture, QWidget* window, int step);
double stepBubbleShare(const QImage& picture, QWidget* window, workspace::WorkspaceModel* model, const QString& stepKey,
                       const QColor& colour);
// The colour of a bubble whose step's work is done.
inline const QColor kStepDoneGreen{0x22, 0xc5, 0x5e};

// Clicks the step's bubble and waits until the window shows its page of type Page; null with
// the reason in why when the step, its bubble or its page is missing.
template <typename Page>
Page* clickStepPage(QWidget* window, app::WorkspaceState& state, const QString& stepKey, std::string* why)
{
    return clickStep(state, window, stepKey, why) ? shownStepPage<Page>(window, stepKey, why) : nullptr;
}

// How a road enters a step: moved to it directly, or by a click on its bubble.
enum class StepEntry { Moved, Clicked };

// Signs in with the test password, opens the product with the scan as its working mesh, lets
// the view settle and enters the step; false with the reason in why.
bool enterStepOnScan(app::ApplicationManager& app, const std::string& email, const QString& product,
                     const QString& scanPath, const QString& stepKey, StepEntry entry, std::string* why);

// The same, then waits until the window (the program's shell) shows the step's page of type
// Page; null with the reason in why.
template <typename Page>
Page* openScanAtStep(app::ApplicationManager& app, QWidget* window, const std::string& email, const QString& product,
                     const QString& scanPath, const QString& stepKey, StepEntry entry, std::string* why)
{
    return enterStepOnScan(app, email, product, scanPath, stepKey, entry, why)
               ? shownStepPage<Page>(window, stepKey, why)
               : nullptr;
}

// How many distinct colours the X screen shows inside the widget: an empty picture frame
// shows two or three, a rendered head many shades. Zero for a null picture or hidden widget.
int coloursOnScreen(const QImage& screen, QWidget* window, QWidget* widget);

// The object the 3D view's chrome knows by that name (a bridge), or null.
QObject* chromeObject(viewport::VtkWidget* view, const char* name);

// A real mouse click on the middle of the chrome item of that name; false when it is missing
// or hidden.
bool clickChromeItem(QQuickWidget* chrome, const QString& name);

// A left-button drag with real mouse events through the widget points, in order.
void dragThrough(QWidget* view, const std::vector<QPoint>& points);

// The same drag with Alt held throughout (a lasso), the moves sent as the held button's.
void altDragThrough(QWidget* view, const std::vector<QPoint>& points);

// The distance between the first and the last crossing of the surface along the ray from
// `from` in direction `direction` (unit) up to `reach`; -1 with fewer than two crossings.
double wallAlongRay(vtkPolyData* surface, const double from[3], const double direction[3], double reach);

} // namespace fendral::test
