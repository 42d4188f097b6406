#pragma once

// The road to the later scoliosis steps by clicks: a code-built torso scan standing turned and
// off centre, written as the scanner's file, and the three required landmark picks on it.

#include "EndToEndSession.h"

#include <QString>

#include <vtkSmartPointer.h>

#include <array>
#include <string>

class QLabel;
class QPushButton;
class vtkPolyData;

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::app {
class ApplicationManager;
class AppShellWindow;
struct WorkspaceState;
} // namespace fendral::app

namespace fendral::scoliosis {
class ScoliosisHandler;
namespace ui {
class ScoliosisClinicalPanel;
} // namespace ui
} // namespace fendral::scoliosis

namespace fendral::test::scoliosis_road {

// The torso with a 20 mm sine groove as written to the file, with C7, ASIS-L and ASIS-R, the
// direction each is seen from (C7 from behind, the ASIS from the front) and the trunk's up, all
// in the file's coordinates.
struct TurnedTorsoScan {
    vtkSmartPointer<vtkPolyData> scan;
    std::array<core::Vec3, 3> landmarks{};
    std::array<core::Vec3, 3> seenFrom{};
    core::Vec3 up{};
};
// Turned 35° and tilted a few degrees.
TurnedTorsoScan turnedTorsoScan();
// Standing upside down: turned half round its left-right axis, a few degrees off, and moved.
TurnedTorsoScan upsideDownTorsoScan();

// The panel's button with that tutorial id, or null.
QPushButton* panelButton(scoliosis::ui::ScoliosisClinicalPanel* panel, const char* tutorialId);
// The shown label of the panel whose text contains the part, or null.
QLabel* shownLabel(scoliosis::ui::ScoliosisClinicalPanel* panel, const QString& part);
// A shown label of the panel contains the text.
bool panelShows(scoliosis::ui::ScoliosisClinicalPanel* panel, const QString& part);
// The text of the key before its first placeholder.
QString leadOf(const char* key);
// Waits for the report's progress dialog in its final state and closes it; whether it offered
// the written file (false without a dialog).
bool closeFinishedReport(app::AppShellWindow* shell);
// What the click at the point's place on the screen would hit, or a far point when nothing.
core::Vec3 visibleAt(viewport::VtkWidget* view, const core::Vec3& target);
double distance(const core::Vec3& a, const core::Vec3& b);

// Signs in, opens "Scoliosis" with the scan file and finds its handler and clinical panel.
// Explains a failure in why.
bool openScoliosisWithScan(app::ApplicationManager& app, const std::string& email, const QString& scanPath,
                           scoliosis::ScoliosisHandler** handler, scoliosis::ui::ScoliosisClinicalPanel** panel,
                           std::string* why);

// Turns the 3D view to face the landmark i of the file from where it is seen, carried by import
// into the working mesh's coordinates, from 900 mm away.
void faceLandmark(viewport::VtkWidget* view, const RigidMotion& import, const TurnedTorsoScan& file, int i);

// On the spine alignment step: clicks the C7 button, then each required landmark on the 3D
// view (the view turned to face it first) until all three are placed. import carries the
// file's coordinates to the working mesh's. Explains a failure in why.
bool pickRequiredByClicks(app::WorkspaceState& state, app::AppShellWindow* shell,
                          scoliosis::ui::ScoliosisClinicalPanel* panel, scoliosis::ScoliosisHandler* handler,
                          const TurnedTorsoScan& file, const RigidMotion& import, std::string* why);

// pickRequiredByClicks, then waits until the third pick aligned the scan.
bool alignByClicks(app::WorkspaceState& state, app::AppShellWindow* shell, scoliosis::ui::ScoliosisClinicalPanel* panel,
                   scoliosis::ScoliosisHandler* handler, const TurnedTorsoScan& file, const RigidMotion& import,
                   std::string* why);

// openScoliosisWithScan on the file's scan, alignByClicks, then the analysis step clicked and
// waited for. Explains a failure in why.
bool openAlignAndAnalyse(app::ApplicationManager& app, const std::string& email, const QString& scanPath,
                         const TurnedTorsoScan& file, scoliosis::ScoliosisHandler** handler,
                         scoliosis::ui::ScoliosisClinicalPanel** panel, std::string* why);

} // namespace fendral::test::scoliosis_road
