// A clinician opens the 3D-print lower-extremity product, imports a leg through the import
// page's open dialog and goes to the limb lengthening step by its bubble. Typing a cut height
// of 100 mm and an amount of 20 mm shows the orange bridge in the preview; Apply lengthens the
// leg by 20 mm. Ctrl+Z in the view takes it back to the imported leg. Clicks and keys are real
// events; pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/panels/ImportTool.h"
#include "ui/panels/LimbLengtheningTool.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

// An upright lower leg 400 mm long, oval, narrowing towards the ankle, with scanner noise.
vtkSmartPointer<vtkPolyData> uprightLeg()
{
    auto leg = corpus::openCylinder(1.0, 400.0, 120, 72);
    vtkPoints* points = leg->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double radius = 35.0 + 15.0 * p[2] / 400.0;
        points->SetPoint(i, radius * p[0], 0.85 * radius * p[1], p[2] + 0.37);
    }
    corpus::addScanNoise(leg, 0.1, 0.1, 17);
    return leg;
}

QImage screenshot(AppShellWindow* shell, const char* name)
{
    settle(400);
    return fendral::test::grabScreen(shell, QStringLiteral("leg_lengthening_e2e_") + QLatin1String(name));
}

// Pixels of the bridge's orange (red high, green middle, blue low) under the view's lighting.
int orangePixels(const QImage& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) > 150 && qGreen(p) > 0.35 * qRed(p) && qGreen(p) < 0.75 * qRed(p) && qBlue(p) < 0.3 * qRed(p))
                ++count;
        }
    }
    return count;
}

double zExtent(WorkspaceState& state)
{
    mesh::Mesh* working = fendral::test::workingMesh(state);
    if (!working || !working->polyData) {
        return -1.0;
    }
    double bounds[6];
    working->polyData->GetBounds(bounds);
    return bounds[5] - bounds[4];
}

void typeValue(QDoubleSpinBox* box, const QString& text)
{
    QLineEdit* editor = box->findChild<QLineEdit*>();
    if (!editor) {
        return;
    }
    QTest::mouseClick(editor, Qt::LeftButton);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

struct Outcome {
    std::vector<std::string> failures;
    double importedExtent = -1.0;
    int orangeBefore = -1;
    int orangePreview = -1;
    double previewCut = -1.0;
    double lengthenedExtent = -1.0;
    double undoneExtent = -1.0;
    std::vector<double> imported;
    bool undoneExact = false;
};

void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    if (!fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    shell->showNormal();
    shell->resize(1600, 1000);
    settle(500);

    auto* importPage = shell->findChild<ui::ImportTool*>();
    QPushButton* open =
        importPage ? importPage->findChild<QPushButton*>(QStringLiteral("tutorial.import.openFileButton")) : nullptr;
    if (!open)
        return fail("the import page has no open button");
    bool answered = false;
    fendral::test::answerNextFileDialog(scanPath, QString(), &answered, 20000);
    QTest::mouseClick(open, Qt::LeftButton);
    if (!answered || !waitUntil([&] { return !fendral::test::workingCoordinates(state).empty(); }, 30000))
        return fail("the leg was not imported through the open dialog");
    settle(500);
    out.imported = fendral::test::workingCoordinates(state);
    out.importedExtent = zExtent(state);
    screenshot(shell, "1_imported");

    auto* page =
        fendral::test::clickStepPage<ui::LimbLengtheningTool>(shell, state, QStringLiteral("limb_lengthening"), &why);
    if (!page)
        return fail(why);
    out.orangeBefore = orangePixels(screenshot(shell, "2_step_entered"));
    typeValue(page->cutHeightBox(), QStringLiteral("100"));
    typeValue(page->lengtheningBox(), QStringLiteral("20"));
    out.previewCut = page->cutHeightSlider()->value() / 10.0;
    out.orangePreview = orangePixels(screenshot(shell, "3_preview_cut100_gap20"));
    QTest::mouseClick(page->applyButton(), Qt::LeftButton);
    waitUntil([&] { return zExtent(state) > out.importedExtent + 1.0; }, 30000);
    out.lengthenedExtent = zExtent(state);
    screenshot(shell, "4_applied");

    QTest::keyClick(state.vtkWidget, Qt::Key_Z, Qt::ControlModifier);
    waitUntil([&] { return fendral::test::workingCoordinates(state) == out.imported; }, 30000);
    out.undoneExtent = zExtent(state);
    out.undoneExact = fendral::test::workingCoordinates(state) == out.imported;
    screenshot(shell, "5_undone");
    shell->close();
}

} // namespace

TEST(LegLengtheningAnchorEndToEnd, TypedCutAndAmountPreviewTheBridgeApplyLengthensAndCtrlZTakesItBack)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("upright_leg.ply"));
    ASSERT_TRUE(fendral::test::writeScanFile(uprightLeg(), scanPath));
    const std::string email = "leg-lengthening-e2e@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email, scanPath); }, out.failures));
    EXPECT_NEAR(out.importedExtent, 400.0, 1.0);
    EXPECT_DOUBLE_EQ(out.previewCut, 100.0);
    EXPECT_GT(out.orangePreview, out.orangeBefore + 500) << "the orange bridge shows on the screen";
    EXPECT_NEAR(out.lengthenedExtent - out.importedExtent, 20.0, 1e-3);
    EXPECT_TRUE(out.undoneExact) << "Ctrl+Z gives the imported leg back exactly";
}
