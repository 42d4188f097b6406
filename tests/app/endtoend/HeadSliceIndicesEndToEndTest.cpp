// A clinician opens a head scan in the head measuring product and goes to the slicing page.
// The head is an ellipsoid 120 mm wide and 150 mm long turned 10 degrees about the vertical,
// so its two diagonals differ. They type a height, press Add Layer, and pick the new row:
// under the table the page shows the slice's CI, CVA and CVAI and the CVAI's severity class,
// each as the ellipse of that slice gives it in closed form. Every header reads in full.
// Ctrl+Z takes the added layer back in one step. Clicks and keys are real events; pictures
// come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "tools/head/HeadTestMeshes.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/HeadSlicerTool.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace head_slice_indices_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

constexpr double kHalfWidth = 60.0; // along the turned x axis
constexpr double kHalfLength = 75.0; // along the turned y axis
constexpr double kHalfHeight = 80.0;
constexpr double kTurnDeg = 10.0;

struct Outcome {
    std::vector<std::string> failures;
    double sliceZ = 0.0;
    double centreZ = 0.0;
    double indicesZ = -1.0;
    QString ci;
    QString cva;
    QString cvai;
    QString cvaiClass;
    QString classStyle;
    std::vector<std::string> cutHeaders;
    bool rowAdded = false;
    bool undone = false;
};

double shownNumber(const QString& text)
{
    return QString(text).replace(QLatin1Char(','), QLatin1Char('.')).section(QLatin1Char(' '), 0, 0).toDouble();
}

int rowOfHeight(QStandardItemModel* rows, double z)
{
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (std::abs(rows->item(row, 0)->data(ui::HeadSlicerTool::kHeightRole).toDouble() - z) < 0.01)
            return row;
    }
    return -1;
}

void checkHeaders(ui::HeadSlicerTool* page, Outcome& out)
{
    for (QTableView* table : {page->sliceTable(), page->volumeTable()}) {
        QFont font = table->font();
        font.setPixelSize(11);
        font.setBold(true);
        const QFontMetrics metrics(font);
        QHeaderView* header = table->horizontalHeader();
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            const QString text = table->model()->headerData(column, Qt::Horizontal).toString();
            if (header->sectionSize(column) < metrics.horizontalAdvance(text) + 6 ||
                header->sectionViewportPosition(column) + header->sectionSize(column) > table->viewport()->width())
                out.cutHeaders.push_back(text.toStdString());
        }
    }
}

void addAndReadTheSlice(app::WorkspaceState& state, AppShellWindow* shell, Outcome& out)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    std::string why;
    auto* page = fendral::test::showStepPage<ui::HeadSlicerTool>(shell, state, QStringLiteral("head_slicer"), &why);
    if (!page)
        return fail(why);
    QStandardItemModel* rows = page->sliceModel();
    // The page fills itself with slices first; wait until that is done.
    if (!waitUntil([&] { return rows->rowCount() > 0 && page->busyLabel()->isHidden(); }, 60000))
        return fail("the slicing page filled no slices");
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("head_indices_e2e_1_slices"));

    double bounds[6];
    fendral::test::workingMesh(state)->polyData->GetBounds(bounds);
    out.centreZ = (bounds[4] + bounds[5]) / 2.0;
    out.sliceZ = std::round(out.centreZ + 17.0);
    // Type the height into the box and press Add Layer.
    ui::LengthSpinBox* box = page->zSpinBox();
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::number(static_cast<int>(out.sliceZ)));
    QTest::keyClick(box, Qt::Key_Tab);
    const int before = rows->rowCount();
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    out.rowAdded = waitUntil([&] { return rowOfHeight(rows, out.sliceZ) >= 0; }, 30000);
    if (!out.rowAdded)
        return fail("Add Layer made no row at " + std::to_string(out.sliceZ) + " (box " + std::to_string(box->value()) +
                    ")");
    const int row = rowOfHeight(rows, out.sliceZ);
    page->sliceTable()->scrollTo(rows->index(row, 0));
    settle(100);
    const QRect cell = page->sliceTable()->visualRect(rows->index(row, 0));
    QTest::mouseClick(page->sliceTable()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    settle(300);
    out.indicesZ = page->indicesSliceZ();
    out.ci = page->cephalicIndexLabel()->text();
    out.cva = page->cvaLabel()->text();
    out.cvai = page->cvaiLabel()->text();
    out.cvaiClass = page->cvaiClassLabel()->text();
    out.classStyle = page->cvaiClassLabel()->styleSheet();
    checkHeaders(page, out);
    fendral::test::grabScreen(shell, QStringLiteral("head_indices_e2e_2_added_slice_indices"));

    // Ctrl+Z on the page: the added layer goes, the rows filled in before stay.
    shell->activateWindow();
    QApplication::setActiveWindow(shell);
    settle(100);
    QTest::keyClick(page->sliceTable(), Qt::Key_Z, Qt::ControlModifier);
    out.undone = waitUntil([&] { return rowOfHeight(rows, out.sliceZ) < 0 && rows->rowCount() == before; }, 30000);
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("head_indices_e2e_3_undone"));
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword,
                                            QStringLiteral("Zazo Duroda Zezezozi"), scanPath, &why)) {
        out.failures.push_back(why);
        return;
    }
    settle(500);
    addAndReadTheSlice(app.workspaceState(), shell, out);
    shell->close();
}

// Half the chord through the centre of the turned ellipse in the direction angleDeg from +x.
double halfChord(double angleDeg)
{
    const double alpha = (angleDeg - kTurnDeg) * M_PI / 180.0;
    return 1.0 / std::sqrt(std::pow(std::cos(alpha) / kHalfWidth, 2) + std::pow(std::sin(alpha) / kHalfLength, 2));
}

} // namespace

TEST(HeadSliceIndicesEndToEnd, AnAddedSliceShowsItsClosedFormIndicesAndOneUndoTakesItBack)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    test::EllipsoidShape shape;
    shape.a = kHalfWidth;
    shape.b = kHalfLength;
    shape.c = kHalfHeight;
    shape.rings = 160;
    shape.segments = 720;
    shape.rotationDeg = kTurnDeg;
    shape.noiseMm = 0.05;
    const std::string email = "head-indices-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramOnScan(
        files, QStringLiteral("turned_head.ply"), test::makeEllipsoid(shape), email,
        [&](ApplicationManager& app, const QString& scanPath) { drive(app, out, email, scanPath); }, out.failures));

    ASSERT_TRUE(out.rowAdded);
    EXPECT_NEAR(out.indicesZ, out.sliceZ, 1e-6) << "the picked row's indices are shown";
    // The ellipse of the slice: the ellipsoid's section scaled by sqrt(1 - (dz / c)^2).
    const double scale = std::sqrt(1.0 - std::pow((out.sliceZ - out.centreZ) / kHalfHeight, 2));
    const double ml = 2 * scale * halfChord(0.0), ap = 2 * scale * halfChord(90.0);
    const double d1 = 2 * scale * halfChord(60.0), d2 = 2 * scale * halfChord(120.0);
    const double cva = std::abs(d1 - d2);
    const double cvai = cva / std::min(d1, d2) * 100.0;
    EXPECT_NEAR(shownNumber(out.ci), ml / ap * 100.0, 0.15) << out.ci.toStdString();
    EXPECT_NEAR(shownNumber(out.cva), cva, 0.15) << out.cva.toStdString();
    EXPECT_NEAR(shownNumber(out.cvai), cvai, 0.15) << out.cvai.toStdString();
    EXPECT_TRUE(out.ci.endsWith(QStringLiteral(" %")));
    EXPECT_TRUE(out.cva.endsWith(QStringLiteral(" mm")));
    // A CVAI of about 7.5 %: moderate asymmetry, in its orange.
    ASSERT_GT(cvai, 6.25);
    ASSERT_LT(cvai, 8.75);
    EXPECT_EQ(out.cvaiClass, core::Lang::s("hs_cvai_class_moderate"));
    EXPECT_TRUE(out.classStyle.contains(QStringLiteral("#ea580c")));
    EXPECT_TRUE(out.cutHeaders.empty()) << "cut: " << (out.cutHeaders.empty() ? "" : out.cutHeaders.front());
    EXPECT_TRUE(out.undone) << "Ctrl+Z removes the added layer and nothing else";
}

} // namespace head_slice_indices_e2e
