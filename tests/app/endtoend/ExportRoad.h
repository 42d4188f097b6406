#pragma once

// The end of a road: a shell written through the export step's page or the helmet's validate
// page by clicks, and the figures the program's message gives for the written wall.

#include <QString>
#include <QStringList>
#include <Qt>

#include <string>

class QWidget;

namespace fendral::app {
struct WorkspaceState;
} // namespace fendral::app

namespace fendral::ui {
class ExportTool;
class HelmetValidateExportTool;
} // namespace fendral::ui

namespace fendral::test {

struct StlSolidCounts;

// How a road answers what the export page asks: the key pressed on a question asked around the
// save dialog, and how long each is waited for.
struct ExportAnswers {
    int questionKey = Qt::Key_Escape;
    int questionMs = 20000;
    int dialogMs = 20000;
    int writeMs = 180000;
    int settleMs = 500;
};

// Presses the export page's Export with the save dialog answered by the path and the STL type
// (*dialogAnswered tells whether it took the path) and a question asked around it answered as
// `answers` says (its title and text kept in *question), waits until the file holds more than a
// header and a few triangles and lets the view settle; false when no such file came. The
// answers are watched for after the call returns, so both pointers must outlive the waits.
bool exportFromPage(ui::ExportTool* page, const QString& path, const ExportAnswers& answers, QString* question,
                    bool* dialogAnswered);

// Clicks the volume step, then Apply with the page's wall, and waits up to timeoutMs until the
// working mesh holds the wall and Apply takes clicks again; the page's status is kept in
// *status. False, with the reason in why, when no wall came.
bool wallByTheVolumePage(QWidget* window, app::WorkspaceState& state, int timeoutMs, QString* status, std::string* why);

// Clicks the volume step, then the tool bar's Undo until the working mesh no longer holds the
// wall (at most three presses); false, with the reason in why, when it still does.
bool undoTheWallByTheToolBar(QWidget* window, app::WorkspaceState& state, std::string* why);

// The surface as it stands walled by the volume page, exported to path as STL and read back
// into *file, then the wall undone by the tool bar: the file without what a later step adds.
// The volume page's status is kept in *volumeStatus. False, with the reason in why, when a
// stage did not come.
bool wallExportAndUndo(QWidget* window, app::WorkspaceState& state, const QString& path, StlSolidCounts* file,
                       QString* volumeStatus, std::string* why);

// On the helmet's validate page, by clicks on the rows' labels: every enabled checklist row not
// yet ticked, then the sutures confirmed and the design approved.
void tickChecklistAndApprove(ui::HelmetValidateExportTool* page);

// Export Helmet STL. A design ready for export gets the path (STL) in the save dialog
// (*dialogAnswered tells whether it took it) and the export gate's list of faults confirmed
// (each question kept in *questions); true when the dialog took the path and the file exists.
// A design not ready gets the refusal answered with Return and kept in *refusal; false.
bool exportHelmetStl(ui::HelmetValidateExportTool* page, const QString& path, bool ready, QStringList* questions,
                     QString* refusal, bool* dialogAnswered);

// The wall figures ("export_gate_wall_fmt": the 5th and 95th percentile) a message states;
// found false when it states none.
struct SaidWall {
    bool found = false;
    double fifthMm = 0.0;
    double ninetyFifthMm = 0.0;
};
SaidWall saidWall(const QString& message);

} // namespace fendral::test
