#pragma once

// The steps the scoliosis end-to-end tests share: the turned, off-centre code-built torso
// scan, the three required landmarks placed by clicks on the 3D view, and small looks at the
// panel and the screen.
#include "EndToEndSession.h"
#include "scoliosis/torso/CodeBuiltTorso.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <vtkSmartPointer.h>

#include <array>
#include <functional>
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
class ScoliosisBraceMapWidget;
class ScoliosisClinicalPanel;
} // namespace ui
} // namespace fendral::scoliosis

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::test::scoliosis_e2e {

using Panel = scoliosis::ui::ScoliosisClinicalPanel;

scoliosis::fixture::TorsoShape sineTorso();

// The sine torso turned and moved, written to a scan file, with C7, ASIS-L and ASIS-R where
// they lie in that file.
struct TurnedTorsoScan {
    vtkSmartPointer<vtkPolyData> scan;
    std::array<core::Vec3, 3> landmarks{};
};
bool writeTurnedTorsoScan(const QString& path, TurnedTorsoScan& out);

// The scoliosis workspace opened with the scan file: its handler and clinical panel, and the
// motion that carried the file's points onto the imported working mesh.
struct OpenedCase {
    scoliosis::ScoliosisHandler* handler = nullptr;
    Panel* panel = nullptr;
    RigidMotion import;
};
bool openScoliosisCase(app::ApplicationManager& app, const std::string& email, const QString& scanPath,
                       vtkPolyData* file, OpenedCase& opened, std::string* why);

QPushButton* panelButton(Panel* panel, const char* tutorialId);
// A shown label of the panel contains the text.
bool panelShows(Panel* panel, const QString& part);
// A shown list of the panel has a row that contains the text.
bool listShows(Panel* panel, const QString& part);
// The brace map of the pads page that is on screen, or null.
scoliosis::ui::ScoliosisBraceMapWidget* shownPadsMap(Panel* panel);

// What the click at the point's place on the screen would hit, or a far point when nothing.
core::Vec3 visibleAt(viewport::VtkWidget* view, const core::Vec3& target);
double distance(const core::Vec3& a, const core::Vec3& b);
// Pixels (every second row and column) inside the area that differ between two pictures.
int differingPixels(const QImage& a, const QImage& b, const QRect& area);
// Looks at the aligned torso from behind, where the thoracic pad sits.
void viewFromBehind(viewport::VtkWidget* view);

// On the spine alignment step: the C7 button, then one click on the 3D view per required
// landmark (the view turned to it when the handler's camera does not show it). scanTargets
// receives the landmarks in the working mesh's coordinates, aimed whether the handler's own
// camera showed each; afterClick runs after each landmark is placed. False with the reason in
// why when a pick or the alignment does not happen.
struct LandmarkClicks {
    std::array<core::Vec3, 3> scanTargets{};
    std::array<bool, 3> aimed{};
};
bool alignByClicks(app::WorkspaceState& state, app::AppShellWindow* shell, Panel* panel,
                   scoliosis::ScoliosisHandler* handler, const RigidMotion& import,
                   const std::array<core::Vec3, 3>& fileLandmarks, LandmarkClicks& clicks, std::string* why,
                   const std::function<void(int landmark)>& afterClick = {});

} // namespace fendral::test::scoliosis_e2e
