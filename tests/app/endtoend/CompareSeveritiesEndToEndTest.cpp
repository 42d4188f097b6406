// Two visits of one plagiocephalic child, generated with known measures, both through the
// head-scan product by clicks: the earlier scan is opened first and aligned by clicking its
// ears and nasion, then the later one is opened on the import step and becomes the working
// scan, and the earlier one is added to the comparison step from its file (the alignment the
// product stored for it replayed). Both are dated on the timeline at
// 5 and 10 months of age, and the step's report menu prints every report by clicks: the
// single-scan, the comparison (clinician's and parents') and the follow-up PDF. The screen's
// and the PDFs' CI, CVA, CVAI and circumference are checked against the exact outline of each
// head at the level the screen names (the later head's widest, where the reports read both),
// the PDFs' figures against the screen's, and the change is called improving only when the
// CVAI fell. Three rows cover the three severities (CVAI about 4, 8 and 12 %) at both ages.
// Before the comparison the later visit passes the product's slicing page (its widest slice
// checked against the exact outline) and its photo step (a photograph every clinician's
// report prints).
#include "CompareScreen.h"
#include "CranialReportDialogs.h"
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "reports/HeadCompareStepTool.h"
#include "reports/ModelCompareWorkspace.h"
#include "reports/compare/HeadAlignmentReplay.h"
#include "reports/compare/SliceLevels.h"
#include "support/PdfReading.h"
#include "support/PlagiocephalicHead.h"
#include "support/PlagiocephalicOutline.h"
#include "support/TestEnvironment.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/panels/HeadAlignmentTool.h"
#include "ui/panels/HeadSlicerTool.h"
#include "workspace/GlobalContext.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <vtkNew.h>
#include <vtkOBBTree.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>

namespace compare_severities_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

const QString kHeadProduct = QStringLiteral("Zazo Duroda Zezezozi");
const QDate kBirth(2025, 9, 1); // the birth date the patient form is answered with

// The flattening of the back-right quarter that gives a CVAI of about 4, 8 and 12 %.
constexpr double kMild = 0.0887;
constexpr double kModerate = 0.1708;
constexpr double kSevere = 0.2473;
// Head size by age: the generated head (140 x 170 x 150 mm) scaled to a circumference of
// about 41 cm at 5 months and 44 cm at 10 months.
constexpr double kScaleAt5Months = 0.85;
constexpr double kScaleAt10Months = 0.91;

// The shape of a visit's head below and around its widest level.
struct HeadShape {
    // The semi-axis below the widest level (75 above it): 100 puts the widest level of a head
    // centred on its bounding box above the ear plane, as a child's is.
    double lowerSemiAxis = 100.0;
    // How much narrower the head grows per millimetre away from its widest level, so that
    // the widest plane lies exactly there whatever the scanner noise.
    double taper = 0.0;
};

struct Visits {
    const char* name;
    double earlierFlattening; // at 5 months
    double laterFlattening; // at 10 months
    // Where both heads' widest level lies in the frame the screen shows them in (mm above the
    // ear plane); none: the child's head of lower semi-axis 100.
    std::optional<double> widestAt;
    // The earlier head's size. The same as the later one's when the widest level lies low: the
    // scans are compared level by level from the ear plane up, and the domes of two heads of
    // different heights part there as a scale mismatch would.
    double earlierScale = kScaleAt5Months;
};

// The head of a visit: scaled to its age and placed where the screen's frame puts it (the
// earlier visit lifted by its recorded alignment, the later one centred on its bounding box).
HeadShape visitShape(const Visits& visits, double scale, double liftMm)
{
    if (!visits.widestAt)
        return {};
    return {75.0 + 2.0 * (*visits.widestAt - liftMm) / scale, 0.003};
}

// The outline's share of its widest size at a height (mm, unscaled) from the widest level.
double outlineShare(const HeadShape& shape, double fromWidest)
{
    const double semiAxis = fromWidest < 0.0 ? shape.lowerSemiAxis : 75.0;
    const double along = std::min(1.0, std::abs(fromWidest) / semiAxis);
    return std::sqrt(1.0 - along * along) * (1.0 - shape.taper * std::abs(fromWidest));
}

// The generated head with the shape's lower semi-axis and taper, every coordinate then
// multiplied by scale. Without a taper its slices above the widest level are those of
// plagiocephalicHead.
vtkSmartPointer<vtkPolyData> childHead(double flattening, double scale, const HeadShape& shape, std::uint32_t seed)
{
    vtkSmartPointer<vtkPolyData> head = test::plagiocephalicHead(48, 96, flattening, seed);
    vtkPoints* points = head->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double z = p[2] < 40.0 ? 40.0 + (p[2] - 40.0) * shape.lowerSemiAxis / 75.0 : p[2];
        const double narrowing = 1.0 - shape.taper * std::abs(z - 40.0);
        points->SetPoint(i, p[0] * scale * narrowing, p[1] * scale * narrowing, z * scale);
    }
    return head;
}

struct Printed {
    QString file;
    QString text; // pdftotext -layout
    int pages = -1;
    int renderedPages = 0;
    int images = 0;
    QString footerMismatches;
};

Printed readPdf(const QString& pdf, const QString& artefact)
{
    Printed out;
    out.file = pdf;
    if (!QFile::exists(pdf))
        return out;
    out.pages = fendral::test::pdfPageCount(pdf);
    out.footerMismatches = fendral::test::pageFooterMismatches(pdf);
    out.text = fendral::test::commandOutput(QStringLiteral("pdftotext"),
                                            {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    out.images =
        std::max<int>(0, fendral::test::commandOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 .size() -
                             2);
    const QString prefix = fendral::test::artifactDir() + QLatin1Char('/') + artefact + QStringLiteral("_page");
    QDir artefacts(fendral::test::artifactDir());
    for (const QString& old : artefacts.entryList({artefact + QStringLiteral("_page-*.png")}))
        artefacts.remove(old); // an earlier run's pages
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), pdf, prefix});
    out.renderedPages = QDir(fendral::test::artifactDir()).entryList({artefact + QStringLiteral("_page-*.png")}).size();
    QFile dump(fendral::test::artifactDir() + QLatin1Char('/') + artefact + QStringLiteral(".txt"));
    if (dump.open(QIODevice::WriteOnly))
        dump.write(out.text.toUtf8());
    return out;
}

// What the comparison step's panel says of one scan.
struct Shown {
    QString label;
    double ci = std::nan("");
    double cvai = std::nan("");
    int level = -1;
    double widestZ = 0.0; // the head's widest level in the frame the scan is measured in
    QString text;
};

// A measured row of the head-scan product's slicing page.
struct SlicerRow {
    double z = 0.0;
    double ap = 0.0, ml = 0.0, diagonal1 = 0.0, diagonal2 = 0.0, circumference = 0.0;
};

struct Outcome {
    std::vector<std::string> failures;
    std::vector<SlicerRow> slicer; // the later visit on the product's slicing page
    Shown earlier;
    Shown later;
    int lowestCommonLevel = -1; // the lowest level above the ear plane both scans have a row at
    QStringList dates;
    QStringList cutStatuses; // timeline card statuses whose text does not fit their label
    Printed single;
    Printed singleParents;
    Printed clinical;
    Printed parents;
    Printed followUp;
    QStringList progressTexts;
};

Shown readPanel(reports::ModelCompareWorkspace* compare, int panel)
{
    Shown shown;
    const reports::ModelCompareWorkspace::LoadedScan& scan = compare->loadedScans()[static_cast<size_t>(panel)];
    shown.label = scan.label;
    shown.text = compare->panelInfoLabel(panel)->text();
    shown.ci = fendral::test::shownIndex(shown.text, QStringLiteral("CI"));
    shown.cvai = fendral::test::shownIndex(shown.text, QStringLiteral("CVAI"));
    const QRegularExpressionMatch at = QRegularExpression(QStringLiteral("(\\d+) mm")).match(shown.text);
    shown.level = at.hasMatch() ? at.captured(1).toInt() : -1;
    return shown;
}

// Clicks the entry of the step's report menu and answers what follows: the summary question
// (Add), the pre-check (its primary button), the patient form and the save dialog; the PDFs
// are read once the progress dialog shows its end.
bool printFromMenu(AppShellWindow* shell, reports::HeadCompareStepTool* page, int entry, const QString& pdf,
                   const QString& artefact, QStringList* progressTexts)
{
    if (entry == 2) {
        static bool answered = false;
        fendral::test::answerNextConfirmation(true, nullptr, &answered);
    }
    QPointer<QTimer> precheck = new QTimer(qApp);
    QObject::connect(precheck, &QTimer::timeout, precheck, [precheck, shell, artefact]() {
        if (QWidget* check = fendral::test::shownTopLevel("cranialReportPreflightDialog", 0)) {
            precheck->stop();
            settle(300);
            fendral::test::grabScreen(shell, artefact + QStringLiteral("_0_precheck"));
            QTest::mouseClick(check->findChild<QPushButton*>("pfPrimary"), Qt::LeftButton);
        }
    });
    precheck->start(100);
    fendral::test::answerPatientAndFile(shell, QStringLiteral("Ada Kaya"), pdf, artefact);
    QMenu* menu = page->reportMenu();
    auto* button = qobject_cast<QToolButton*>(menu->parentWidget());
    if (!button)
        return false;
    QTimer::singleShot(0, [menu, entry]() {
        waitUntil([menu] { return menu->isVisible(); }, 10000);
        settle(300);
        QAction* action = menu->actions().value(entry);
        if (action)
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ui::CranialReportProgressDialog* progress = fendral::test::finishedReportProgress(shell, 150000);
    if (precheck)
        precheck->deleteLater();
    if (!progress || !progress->isFinalState())
        return false;
    settle(300);
    fendral::test::grabScreen(shell, artefact + QStringLiteral("_2_written"));
    progressTexts->push_back(progress->stateText());
    progress->closeButton()->click();
    settle(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

QString parentsPdf(const QString& pdf)
{
    QString parents = pdf;
    parents.insert(parents.size() - 4, QStringLiteral("_parent"));
    return parents;
}

// Aligns the working scan on the head-scan product's alignment step by clicks: both ears
// and the nasion clicked where the head's surface meets the plane earPlaneZ (in the frame the
// product shows the scan in) at its sides and its front, then Align. The product stores the
// alignment under the scan's file, as it does after every alignment.
bool alignByLandmarkClicks(AppShellWindow* shell, WorkspaceState& state, double earPlaneZ, std::string* why)
{
    auto* align = fendral::test::clickStepPage<ui::HeadAlignmentTool>(shell, state, QStringLiteral("head_align"), why);
    if (!align)
        return false;
    vtkNew<vtkOBBTree> surface;
    surface->SetDataSet(fendral::test::workingMesh(state)->polyData);
    surface->BuildLocator();
    const struct {
        int type;
        double direction[3];
    } landmarks[] = {{3, {-1.0, 0.0, 0.0}}, {4, {1.0, 0.0, 0.0}}, {5, {0.0, 1.0, 0.0}}};
    for (const auto& landmark : landmarks) {
        const double outside[3] = {400.0 * landmark.direction[0], 400.0 * landmark.direction[1], earPlaneZ};
        const double inside[3] = {0.0, 0.0, earPlaneZ};
        vtkNew<vtkPoints> hits;
        if (surface->IntersectWithLine(outside, inside, hits, nullptr) == 0 || hits->GetNumberOfPoints() == 0) {
            *why = "no surface at landmark " + std::to_string(landmark.type);
            return false;
        }
        double at[3];
        hits->GetPoint(0, at); // the hit nearest the outside end
        QTest::mouseClick(align->landmarkButton(landmark.type), Qt::LeftButton);
        settle(100);
        const double up[3] = {0.0, 0.0, 1.0};
        if (!fendral::test::clickHeadLandmark(state, at, landmark.direction, up)) {
            *why = "landmark " + std::to_string(landmark.type) + " was not placed";
            return false;
        }
        settle(200);
    }
    const std::vector<double> before = fendral::test::workingCoordinates(state);
    QTest::mouseClick(align->alignToggle(), Qt::LeftButton);
    if (!waitUntil([&] { return fendral::test::workingCoordinates(state) != before; }, 30000)) {
        *why = "Align did not move the head";
        return false;
    }
    settle(500);
    return true;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& laterPath,
           const QString& earlierPath, double earlierScale, const QString& dir, const QString& artefact)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    // The child's record chosen on the welcome screen; the earlier visit first: opened in the
    // head-scan product and aligned there by clicks, which stores its alignment under its file
    // for this patient.
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why) ||
        !fendral::test::createAndChoosePatient(shell, QStringLiteral("Ada Kaya (e2e)"), &why) ||
        !fendral::test::openProduct(app, kHeadProduct, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    if (!fendral::test::importThroughOpenDialog(shell, state, earlierPath, "the earlier visit", &why))
        return fail(why);
    int alignmentsStored = 0;
    const std::string earlierFile = reports::compare::meshCacheFileName(earlierPath).toStdString();
    const auto storedSubscription = app.bus()->subscribe<core::HeadAlignmentHistorySaveRequestedEvent>(
        [&alignmentsStored, earlierFile](core::HeadAlignmentHistorySaveRequestedEvent& save) {
            if (save.fileName == earlierFile)
                ++alignmentsStored;
        },
        core::SubscriptionLifetime::Application);
    // Then the later visit, the working scan from here on, opened on the import step; leaving
    // the alignment step stores the earlier visit's alignment.
    const bool stored = alignByLandmarkClicks(shell, state, -fendral::test::kRecordedAlignmentLiftMm, &why) &&
                        fendral::test::clickStep(state, shell, QStringLiteral("import"), &why) &&
                        waitUntil([&] { return alignmentsStored > 0; }, 30000);
    app.bus()->unsubscribe(storedSubscription);
    if (!stored)
        return fail(why.empty() ? std::string("the earlier visit's alignment was not stored") : why);
    settle(2000); // the store's answer
    const std::vector<double> earlierCoordinates = fendral::test::workingCoordinates(state);
    if (!fendral::test::importThroughOpenDialog(shell, state, laterPath, "the later visit", &why) ||
        !waitUntil([&] { return fendral::test::workingCoordinates(state) != earlierCoordinates; }, 30000))
        return fail(why.empty() ? std::string("the later visit was not opened") : why);
    settle(500);
    // The slicing page: the slices it measures on its own as it opens.
    auto* slicer = fendral::test::clickStepPage<ui::HeadSlicerTool>(shell, state, QStringLiteral("head_slicer"), &why);
    if (!slicer)
        return fail(why);
    QStandardItemModel* rows = slicer->sliceModel();
    const auto measured = [rows](int row) {
        return rows->item(row, 7) && rows->item(row, 7)->data(ui::HeadSlicerTool::kValueRole).isValid();
    };
    if (!waitUntil(
            [&] {
                if (!slicer->busyLabel()->isHidden())
                    return false;
                for (int row = 0; row < rows->rowCount(); ++row)
                    if (measured(row))
                        return true;
                return false;
            },
            60000)) {
        fendral::test::grabScreen(shell, artefact + QStringLiteral("_slicer"));
        return fail("the slicing page measured no slice");
    }
    settle(1000);
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (!measured(row))
            continue;
        const auto value = [&](int column) {
            return rows->item(row, column)->data(ui::HeadSlicerTool::kValueRole).toDouble();
        };
        out.slicer.push_back({rows->item(row, 0)->data(ui::HeadSlicerTool::kHeightRole).toDouble(), value(1), value(2),
                              value(3), value(4), value(7)});
    }
    fendral::test::grabScreen(shell, artefact + QStringLiteral("_slicer"));
    // The photo step: the view of every pose rendered as it opens, and a photograph of the
    // back of the head added from disk.
    ui::CranialPhotoCaptureTool* photoStep = fendral::test::openPhotoStep(shell, state, &why);
    if (!photoStep)
        return fail(why);
    const QString photoPath = dir + QStringLiteral("/occiput.png");
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(QColor(190, 120, 80));
    if (!photo.save(photoPath) ||
        !fendral::test::addManualPhotoByClicks(photoStep, photoPath, QStringLiteral("Occiput"), &why))
        return fail(why.empty() ? std::string("the photograph was not written") : why);
    if (!fendral::test::clickStep(state, shell, QStringLiteral("head_compare"), &why))
        return fail(why);
    auto* page = shell->findChild<reports::HeadCompareStepTool*>();
    reports::ModelCompareWorkspace* compare = page ? page->compareWorkspace() : nullptr;
    if (!compare || !waitUntil([&] { return compare->isVisible() && compare->loadedScanCount() == 1; }, 30000))
        return fail("the comparison step does not show the working scan");
    bool answered = false;
    fendral::test::answerNextFileDialog(earlierPath, QString(), &answered);
    QTest::mouseClick(compare->addScanButton(), Qt::LeftButton);
    if (!waitUntil([&] { return compare->loadedScanCount() == 2; }, 30000))
        return fail("the step's add button loaded nothing");
    if (!waitUntil([&] { return !compare->isMeasuring(); }, 60000))
        return fail("the background measurement did not end");
    settle(300);
    const QString earlierLabel = compare->loadedScans()[1].label;
    const QString laterLabel = compare->loadedScans()[0].label;
    if (!fendral::test::dateScanByClicks(compare, earlierLabel, kBirth.addMonths(5)) ||
        !fendral::test::dateScanByClicks(compare, laterLabel, kBirth.addMonths(10)))
        return fail("a timeline card has no date button");
    waitUntil([&] { return compare->panelInfoLabel(1)->text().contains(QStringLiteral("CVAI")); }, 30000);
    settle(300);
    for (const auto& entry : compare->series().entries)
        out.dates << entry.label + QLatin1Char(' ') + entry.scanDate.toString(Qt::ISODate);
    out.later = readPanel(compare, 0);
    out.earlier = readPanel(compare, 1);
    for (const auto& row : compare->scanData().find(compare->loadedScans()[0].scanId)->sliceRows) {
        if (row.nominalMm > 0 && (out.lowestCommonLevel < 0 || row.nominalMm < out.lowestCommonLevel) &&
            reports::compare::rowAtLevel(compare->scanData().find(compare->loadedScans()[1].scanId)->sliceRows,
                                         row.nominalMm))
            out.lowestCommonLevel = row.nominalMm;
    }
    for (int panel = 0; panel < 2; ++panel) {
        double box[6];
        compare->loadedScans()[static_cast<size_t>(panel)].mesh->GetBounds(box);
        (panel == 0 ? out.later : out.earlier).widestZ = box[5] - 75.0 * (panel == 0 ? kScaleAt10Months : earlierScale);
    }
    fendral::test::grabScreen(shell, artefact + QStringLiteral("_screen"));
    for (QLabel* status : compare->timelineStrip()->findChildren<QLabel*>(QStringLiteral("compareTimelineStatus"))) {
        if (!status->isVisible())
            continue;
        const QRect needed =
            QFontMetrics(status->font()).boundingRect(status->contentsRect(), Qt::TextWordWrap, status->text());
        if (needed.width() > status->contentsRect().width() || needed.height() > status->contentsRect().height())
            out.cutStatuses << status->text();
    }

    const QString single = dir + QStringLiteral("/single.pdf");
    const QString comparison = dir + QStringLiteral("/comparison.pdf");
    const QString followUp = dir + QStringLiteral("/followup.pdf");
    if (!printFromMenu(shell, page, 0, single, artefact + QStringLiteral("_single"), &out.progressTexts))
        return fail("the single-scan report was not written");
    if (!printFromMenu(shell, page, 1, comparison, artefact + QStringLiteral("_compare"), &out.progressTexts))
        return fail("the comparison report was not written");
    if (!printFromMenu(shell, page, 2, followUp, artefact + QStringLiteral("_followup"), &out.progressTexts))
        return fail("the follow-up report was not written");
    out.single = readPdf(single, artefact + QStringLiteral("_single_clinician"));
    out.singleParents = readPdf(parentsPdf(single), artefact + QStringLiteral("_single_parents"));
    out.clinical = readPdf(comparison, artefact + QStringLiteral("_compare_clinician"));
    out.parents = readPdf(parentsPdf(comparison), artefact + QStringLiteral("_compare_parents"));
    out.followUp = readPdf(followUp, artefact + QStringLiteral("_followup"));
    shell->close();
}

// The exact measures of the head at the level the screen read it at, from that level's height
// above or below the widest one.
test::OutlineMeasures exactAtLevel(double flattening, double ageScale, const HeadShape& shape, const Shown& shown)
{
    const double share = outlineShare(shape, (shown.level - shown.widestZ) / ageScale);
    return test::plagiocephalicOutlineMeasures(flattening, ageScale * share);
}

// True when text prints value to one decimal (either decimal mark) within tolerance.
bool printsNear(const QString& text, double value, double tolerance)
{
    QRegularExpressionMatchIterator numbers =
        QRegularExpression(QStringLiteral("(?<![\\d.,])(\\d{1,3})[.,](\\d)(?![\\d])")).globalMatch(text);
    while (numbers.hasNext()) {
        const QRegularExpressionMatch m = numbers.next();
        if (std::abs((m.captured(1) + "." + m.captured(2)).toDouble() - value) <= tolerance)
            return true;
    }
    return false;
}

QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

// The first group of the pattern's first match; empty without one.
QString captured(const QString& text, const QString& pattern)
{
    return QRegularExpression(pattern).match(text).captured(1);
}

// Every group of every match, joined by spaces.
QString allCaptured(const QString& text, const QString& pattern)
{
    QStringList groups;
    for (auto it = QRegularExpression(pattern).globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (int g = 1; g <= m.lastCapturedIndex(); ++g)
            groups << m.captured(g);
    }
    return groups.join(QLatin1Char(' '));
}

// The decimal numbers of a text in order (with their signs).
QList<double> numbersIn(const QString& text)
{
    QList<double> numbers;
    for (auto it = QRegularExpression(QStringLiteral("[-+]?\\d+\\.\\d+")).globalMatch(text); it.hasNext();)
        numbers << it.next().captured(0).toDouble();
    return numbers;
}

// The number the pattern's first group holds; NaN without a match.
double number(const QString& text, const QString& pattern)
{
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
}

void PrintTo(const Visits& visits, std::ostream* os)
{
    *os << visits.name;
}

class CompareSeveritiesEndToEnd : public ::testing::TestWithParam<Visits> { };

TEST_P(CompareSeveritiesEndToEnd, EveryReportPrintsTheExactMeasuresOfBothVisits)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const Visits visits = GetParam();
    QTemporaryDir files;
    const QString earlierPath = files.filePath(QStringLiteral("visit_5m.ply"));
    const HeadShape earlierShape = visitShape(visits, visits.earlierScale, fendral::test::kRecordedAlignmentLiftMm);
    const HeadShape laterShape = visitShape(visits, kScaleAt10Months, 0.0);
    ASSERT_TRUE(fendral::test::writeScanFile(childHead(visits.earlierFlattening, visits.earlierScale, earlierShape, 3),
                                             earlierPath));
    const std::string email = std::string("compare-severities-") + visits.name + "@clinic.test";
    const QString artefact = QStringLiteral("compare_severities_%1").arg(QLatin1String(visits.name));
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("visit_10m.ply"), childHead(visits.laterFlattening, kScaleAt10Months, laterShape, 4),
        email,
        [&](ApplicationManager& app, const QString& laterPath) {
            drive(app, out, email, laterPath, earlierPath, visits.earlierScale, files.path(), artefact);
        },
        out.failures));

    const test::OutlineMeasures earlier =
        exactAtLevel(visits.earlierFlattening, visits.earlierScale, earlierShape, out.earlier);
    const test::OutlineMeasures later = exactAtLevel(visits.laterFlattening, kScaleAt10Months, laterShape, out.later);
    // The widest circumference of each head, where its widest level cuts it.
    const double earlierWidest =
        test::plagiocephalicOutlineMeasures(visits.earlierFlattening, visits.earlierScale).circumference;
    const double laterWidest =
        test::plagiocephalicOutlineMeasures(visits.laterFlattening, kScaleAt10Months).circumference;
    std::printf("%s: T1 %s | exact CI %.2f CVA %.2f CVAI %.2f circumference %.1f at %d mm (widest at %.1f)\n",
                visits.name, out.earlier.text.simplified().toUtf8().constData(), earlier.ci, earlier.cva, earlier.cvai,
                earlier.circumference, out.earlier.level, out.earlier.widestZ);
    std::printf("%s: T2 %s | exact CI %.2f CVA %.2f CVAI %.2f circumference %.1f at %d mm (widest at %.1f, %.1f)\n",
                visits.name, out.later.text.simplified().toUtf8().constData(), later.ci, later.cva, later.cvai,
                later.circumference, out.later.level, out.later.widestZ, laterWidest);

    // The screen: both visits read at one level, where the reports read them: the later head's
    // widest when it lies above the ear plane, else the lowest level both were cut at; CI
    // within 0.5 % and CVAI within half a point of the exact outline.
    ASSERT_GT(out.earlier.level, 0) << out.earlier.text.toStdString();
    EXPECT_EQ(out.earlier.level, out.later.level);
    if (out.later.widestZ > 2.0)
        EXPECT_NEAR(out.later.level, out.later.widestZ, 2.0);
    else
        EXPECT_EQ(out.later.level, out.lowestCommonLevel);
    EXPECT_NEAR(out.earlier.ci, earlier.ci, 0.005 * earlier.ci) << out.earlier.text.toStdString();
    EXPECT_NEAR(out.later.ci, later.ci, 0.005 * later.ci) << out.later.text.toStdString();
    EXPECT_NEAR(out.earlier.cvai, earlier.cvai, 0.5) << out.earlier.text.toStdString();
    EXPECT_NEAR(out.later.cvai, later.cvai, 0.5) << out.later.text.toStdString();
    // The product's slicing page: its widest slice is the later head's widest outline (CI
    // within 0.5 %, CVAI within half a point, CVA within 0.5 mm and 5 %, circumference within
    // 1 % of the exact outline there).
    {
        ASSERT_FALSE(out.slicer.empty());
        const SlicerRow widest =
            *std::max_element(out.slicer.begin(), out.slicer.end(),
                              [](const SlicerRow& a, const SlicerRow& b) { return a.circumference < b.circumference; });
        const test::OutlineMeasures exact =
            test::plagiocephalicOutlineMeasures(visits.laterFlattening, kScaleAt10Months);
        const double longer = std::max(widest.diagonal1, widest.diagonal2);
        const double shorter = std::min(widest.diagonal1, widest.diagonal2);
        SCOPED_TRACE("slicing page, widest slice at " + std::to_string(widest.z) + " mm");
        EXPECT_NEAR(widest.z, out.later.widestZ, 3.0);
        EXPECT_NEAR(widest.ml / widest.ap * 100.0, exact.ci, 0.005 * exact.ci);
        EXPECT_NEAR((longer - shorter) / shorter * 100.0, exact.cvai, 0.5);
        EXPECT_NEAR(longer - shorter, exact.cva, 0.5 + 0.05 * exact.cva);
        EXPECT_NEAR(widest.circumference, exact.circumference, 0.01 * exact.circumference);
    }
    EXPECT_TRUE(out.cutStatuses.isEmpty()) << out.cutStatuses.join(" | ").toStdString();
    EXPECT_EQ(out.dates, (QStringList{out.earlier.label + " " + kBirth.addMonths(5).toString(Qt::ISODate),
                                      out.later.label + " " + kBirth.addMonths(10).toString(Qt::ISODate)}));

    // Every report was written in English, the pages of the head-shape reports counted right
    // in their footers (the follow-up report numbers no pages), the sex in English.
    ASSERT_EQ(out.progressTexts.size(), 3);
    for (const Printed* printed : {&out.single, &out.singleParents, &out.clinical, &out.parents, &out.followUp}) {
        SCOPED_TRACE(printed->file.toStdString());
        ASSERT_GT(printed->pages, 0);
        EXPECT_EQ(printed->renderedPages, printed->pages);
        if (printed != &out.followUp)
            EXPECT_EQ(printed->footerMismatches.toStdString(), "");
        EXPECT_FALSE(printed->text.contains(QStringLiteral("Kadın")) ||
                     printed->text.contains(QStringLiteral("Erkek")));
        EXPECT_TRUE(printed->text.contains(QStringLiteral("Ada Kaya")));
    }
    // The model views of the scans are drawn in every clinician's report, and the photograph
    // taken on the photo step is printed under its name.
    for (const Printed* printed : {&out.single, &out.clinical, &out.followUp}) {
        SCOPED_TRACE(printed->file.toStdString());
        EXPECT_FALSE(printed->text.contains(QStringLiteral("No image available")));
        EXPECT_GE(printed->images, 6);
        EXPECT_TRUE(printed->text.contains(QStringLiteral("Occiput"), Qt::CaseInsensitive));
    }

    const QString laterCi = oneDecimal(out.later.ci);
    const QString laterCvai = oneDecimal(out.later.cvai);
    const QString earlierCi = oneDecimal(out.earlier.ci);
    const QString earlierCvai = oneDecimal(out.earlier.cvai);
    const bool fell = out.later.cvai < out.earlier.cvai;
    const QString verdict = QLatin1String(fell ? "improving" : "worsening");

    // Single-scan report of the later visit: the screen's CI and CVAI, the exact CVA and
    // circumference at that level, and its widest circumference.
    {
        const QString& text = out.single.text;
        SCOPED_TRACE(text.left(3000).toStdString());
        EXPECT_EQ(captured(text, QStringLiteral("Cephalic Index (\\d+\\.\\d)%")), laterCi);
        EXPECT_EQ(captured(text, QStringLiteral("CVAI (\\d+\\.\\d)% —")), laterCvai);
        EXPECT_NEAR(number(text, QStringLiteral("Diagonal difference \\(CVA\\) (\\d+\\.\\d) mm")), later.cva,
                    0.5 + 0.05 * later.cva);
        EXPECT_NEAR(
            number(text,
                   QStringLiteral("Slice circumference \\([^)]*\\+%1 mm\\): (\\d+\\.\\d) mm").arg(out.later.level)),
            later.circumference, 0.01 * later.circumference);
        EXPECT_TRUE(printsNear(text, laterWidest / 10.0, 0.01 * laterWidest / 10.0)) << "the widest circumference";
    }
    // Parents' reports: the screen's figures of the later visit and its widest circumference;
    // the compare one also the earlier CVAI and the direction.
    for (const Printed* printed : {&out.singleParents, &out.parents}) {
        SCOPED_TRACE(printed->text.left(2000).toStdString());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("ASYMMETRY \\(CVAI\\)\\s+HEAD RATIO \\(CI\\)\\s+HEAD CIRCUMFERENCE\\s+"
                                              "(\\d+\\.\\d)%\\s+(\\d+\\.\\d)%\\s+(\\d+\\.\\d) cm"))
                .match(printed->text);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(1), laterCvai);
        EXPECT_EQ(m.captured(2), laterCi);
        EXPECT_NEAR(m.captured(3).toDouble(), laterWidest / 10.0, 0.01 * laterWidest / 10.0);
    }
    EXPECT_EQ(captured(out.parents.text, QStringLiteral("Asymmetry measure \\(CVAI\\): (\\d+\\.\\d% → \\d+\\.\\d%)")),
              earlierCvai + "% → " + laterCvai + "%");
    EXPECT_TRUE(out.parents.text.contains(fell ? QStringLiteral("DECREASED") : QStringLiteral("INCREASED")))
        << out.parents.text.left(2000).toStdString();

    // The comparison report's headline and its row at the compared level: circumference, CI,
    // CVA and CVAI of both visits.
    {
        const QString& text = out.clinical.text;
        SCOPED_TRACE(text.left(4000).toStdString());
        // Each visit's card names where its numbers came from: the earlier one measured here,
        // the later one the head-scan tools' slices.
        EXPECT_TRUE(text.contains(QStringLiteral("measurements: local calc"))) << "the earlier visit's source";
        EXPECT_TRUE(text.contains(QStringLiteral("measurements: local tools"))) << "the later visit's source";
        EXPECT_EQ(captured(text, QStringLiteral("CVAI (\\d+\\.\\d% → \\d+\\.\\d% · \\w+)")),
                  earlierCvai + "% → " + laterCvai + "% · " + verdict);
        const QList<double> row = numbersIn(captured(text, QStringLiteral("(?m)^\\+%1 mm (.*)$").arg(out.later.level)));
        ASSERT_EQ(row.size(), 12);
        EXPECT_NEAR(row[0], earlier.circumference, 0.01 * earlier.circumference);
        EXPECT_NEAR(row[1], later.circumference, 0.01 * later.circumference);
        EXPECT_EQ(oneDecimal(row[3]), earlierCi);
        EXPECT_EQ(oneDecimal(row[4]), laterCi);
        EXPECT_NEAR(row[6], earlier.cva, 0.5 + 0.05 * earlier.cva);
        EXPECT_NEAR(row[7], later.cva, 0.5 + 0.05 * later.cva);
        EXPECT_EQ(oneDecimal(row[9]), earlierCvai);
        EXPECT_EQ(oneDecimal(row[10]), laterCvai);
        // Each visit's widest circumference, wherever its plane lies.
        EXPECT_TRUE(printsNear(text, earlierWidest / 10.0, 0.01 * earlierWidest / 10.0)) << "the earlier widest";
        EXPECT_TRUE(printsNear(text, laterWidest / 10.0, 0.01 * laterWidest / 10.0)) << "the later widest";
    }
    // The follow-up report: its headline, its cards of both visits.
    {
        const QString& text = out.followUp.text;
        SCOPED_TRACE(text.left(4000).toStdString());
        EXPECT_EQ(captured(text, QStringLiteral("CVAI (\\d+\\.\\d→\\d+\\.\\d)")), earlierCvai + "→" + laterCvai);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("asymmetry · %1").arg(verdict)).match(text).hasMatch());
        // The earlier visit was measured on this screen (marked ˡ); the later visit's rows are
        // the head-scan tools' own slices of the working scan, named as such, not marked.
        EXPECT_TRUE(text.contains(QStringLiteral("local tools"))) << "the later visit's source is named";
        const QList<double> percents =
            numbersIn(allCaptured(text, QStringLiteral("(\\d+\\.\\d) % ˡ → (\\d+\\.\\d) %(?! ˡ)")));
        ASSERT_EQ(percents.size(), 4);
        EXPECT_EQ(oneDecimal(percents[0]), earlierCvai);
        EXPECT_EQ(oneDecimal(percents[1]), laterCvai);
        EXPECT_EQ(oneDecimal(percents[2]), earlierCi);
        EXPECT_EQ(oneDecimal(percents[3]), laterCi);
        const QList<double> lengths =
            numbersIn(allCaptured(text, QStringLiteral("(\\d+\\.\\d) mm ˡ → (\\d+\\.\\d) mm(?! ˡ)")));
        ASSERT_EQ(lengths.size(), 4);
        EXPECT_NEAR(lengths[0], earlier.cva, 0.5 + 0.05 * earlier.cva);
        EXPECT_NEAR(lengths[1], later.cva, 0.5 + 0.05 * later.cva);
        // The head circumference card and the headline's OFC: at the compared level when the
        // later head's widest plane is that level, else each visit's widest circumference.
        const bool widestIsALevel = out.later.widestZ > 2.0;
        const double earlierOfc = widestIsALevel ? earlier.circumference : earlierWidest;
        const double laterOfc = widestIsALevel ? later.circumference : laterWidest;
        EXPECT_NEAR(lengths[2], earlierOfc, 0.01 * earlierOfc);
        EXPECT_NEAR(lengths[3], laterOfc, 0.01 * laterOfc);
        const QList<double> ofc = numbersIn(captured(text, QStringLiteral("OFC (\\d+\\.\\d→\\d+\\.\\d) cm")));
        ASSERT_EQ(ofc.size(), 2);
        EXPECT_NEAR(ofc[0], lengths[2] / 10.0, 0.051);
        EXPECT_NEAR(ofc[1], lengths[3] / 10.0, 0.051);
    }
}

INSTANTIATE_TEST_SUITE_P(Visits, CompareSeveritiesEndToEnd,
                         ::testing::Values(Visits{"SevereToModerate", kSevere, kModerate, std::nullopt,
                                                  kScaleAt5Months},
                                           Visits{"ModerateToMild", kModerate, kMild, std::nullopt, kScaleAt5Months},
                                           Visits{"MildToSevere", kMild, kSevere, std::nullopt, kScaleAt5Months},
                                           Visits{"WidestAtTheEarPlane", kModerate, kMild, 0.0, kScaleAt10Months},
                                           Visits{"WidestBelowTheEarPlane", kModerate, kMild, -8.0, kScaleAt10Months}),
                         [](const ::testing::TestParamInfo<Visits>& info) { return std::string(info.param.name); });

} // namespace

} // namespace compare_severities_e2e
