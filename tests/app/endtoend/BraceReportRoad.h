#pragma once

// What the scoliosis end-to-end runs share: the scan they import, the panel's controls found
// by their tutorial ids, what the 3D view shows at a point, and the road by clicks from an
// imported scan to the final step with the automatic brace designed.

#include "ScoliosisRoad.h"
#include "core/geometry/Vec3.h"
#include "torso/analysis/CodeBuiltTorso.h"

#include <QString>

#include <array>
#include <string>

class QPushButton;
class vtkPolyData;

namespace fendral::app {
class AppShellWindow;
class ApplicationManager;
struct WorkspaceState;
} // namespace fendral::app

namespace fendral::scoliosis {
class ScoliosisHandler;
namespace ui {
class ScoliosisClinicalPanel;
} // namespace ui
} // namespace fendral::scoliosis

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::test::brace_report_road {

using Panel = scoliosis::ui::ScoliosisClinicalPanel;

// The scoliosis workspace of a case opened with the scan: its state, handler and panel.
struct OpenedCase {
    app::WorkspaceState* state = nullptr;
    scoliosis::ScoliosisHandler* handler = nullptr;
    Panel* panel = nullptr;
};
// Signs in, opens "Scoliosis" with the scan and finds the handler and the panel; false with
// the reason.
bool openScoliosisCase(app::ApplicationManager& app, const std::string& email, const QString& scanPath,
                       OpenedCase& opened, std::string* why);

// A torso whose back groove swings 20 mm to the right over its height: one right-convex curve.
scoliosis::fixture::TorsoShape sineTorso();

using scoliosis_road::distance;
using scoliosis_road::panelButton;
using scoliosis_road::panelShows;
using scoliosis_road::visibleAt;
// Looks at the point from 900 mm along outward, as the clinician turns the view before a click.
void lookAt(viewport::VtkWidget* view, const core::Vec3& target, const core::Vec3& outward, const core::Vec3& up);
// Looks at the aligned torso from behind, where the thoracic pad sits.
void viewFromBehind(viewport::VtkWidget* view);

// From the imported scan of an upright sineTorso() (`file`, as written, its landmarks at
// torsoLandmarks() + `shift`): the three required landmarks picked by clicks on the torso,
// the analysis step, the design step until the automatic brace is computed, then the final
// step. False with the reason.
bool designedBraceOnFinalStep(app::WorkspaceState& state, app::AppShellWindow* shell, Panel* panel,
                              scoliosis::ScoliosisHandler* handler, vtkPolyData* file, const core::Vec3& shift,
                              std::string* why);

} // namespace fendral::test::brace_report_road
