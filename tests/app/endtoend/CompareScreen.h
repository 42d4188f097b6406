#pragma once

// The road to the compare screen shared by its end-to-end tests: generated heads, the welcome
// screen's "Compare Models" and the panels' file buttons.

#include <QDate>
#include <QString>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <string>

class QPushButton;
class QTemporaryDir;
class QWidget;

namespace fendral::app {
class AppShellWindow;
} // namespace fendral::app

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::reports {
class ModelCompareWorkspace;
} // namespace fendral::reports

namespace fendral::test {

// A noisy head standing on z = 0 (its base) with semi-axes a (left-right), b (front-back), c.
vtkSmartPointer<vtkPolyData> headOnItsBase(double a, double b, double c);
// The two heads the compare roads measure, written into the folder: "head_t1.ply" with
// semi-axes 60 x 70 x 65 mm (cephalic index 85.7) and "head_t2.ply" with 63 x 70 x 65 (90.0).
// Empty paths when a file could not be written.
struct TwoHeads {
    QString first;
    QString second;
};
TwoHeads writeTwoHeads(const QTemporaryDir& files);
// The number a panel shows after the name ("CI 85.7"); NaN when it shows none.
double shownIndex(const QString& text, const QString& name);
// Clicks "Compare Models" on the welcome screen (again while the screen has not opened); null
// with the reason when it does not open.
reports::ModelCompareWorkspace* openCompareScreen(app::AppShellWindow* shell, std::string* why);
// The compare screen's button back to the welcome screen, or null.
QPushButton* compareBackButton(reports::ModelCompareWorkspace* compare);
// Clicks the panel's File button and answers the file dialog; false when no dialog came.
bool loadByClick(reports::ModelCompareWorkspace* compare, int panel, const QString& path);
// Loads `current` into panel 0 and `previous` into panel 1 by their File buttons and waits
// for both measurements; false with the reason when a step does not happen.
bool loadTwoScans(reports::ModelCompareWorkspace* compare, const QString& current, const QString& previous,
                  std::string* why);
// The visible top-level window of that object name, waited for up to timeoutMs (0: looked
// for once); or null.
QWidget* shownTopLevel(const QString& objectName, int timeoutMs);

// Records, through the program's alignment history service, the head alignment the head-scan
// tools store for that file once its landmarks are placed (here the centred scan raised by
// kRecordedAlignmentLiftMm, its ear plane that far below its centre), under the patient the
// compare screen asks with; false with the reason when the service does not confirm it. Needs
// a signed-in user.
constexpr double kRecordedAlignmentLiftMm = 10.0;
bool recordHeadAlignment(core::EventBus* bus, const QString& path, const QString& patientId, std::string* why,
                         const QString& meshId = QString());

// Dates the T1 card's scan by clicks on its date button and the date dialog.
bool dateFirstScanByClicks(reports::ModelCompareWorkspace* compare, const QDate& date);
// Dates the scan of that label by clicks on its timeline card's date button and the date
// dialog; false when its card has no date button.
bool dateScanByClicks(reports::ModelCompareWorkspace* compare, const QString& label, const QDate& date);

} // namespace fendral::test
