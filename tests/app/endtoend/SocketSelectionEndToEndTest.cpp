// A clinician opens the upper-extremity selection product with two sockets in the library
// folder (the working folder's or the one beside the program), clicks its socket step on the step strip, clicks one
// socket's button and then the other's: each click makes that socket the working mesh, and nothing of the first is
// left. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "ui/panels/SelectionTool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>
#include <vtkXMLPolyDataWriter.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

// The point count and the box's edge lengths, smallest first: the import may turn the mesh.
struct Extent {
    vtkIdType points = 0;
    double size[3] = {0, 0, 0};
};

Extent extentOf(vtkPolyData* mesh)
{
    Extent e;
    if (!mesh)
        return e;
    e.points = mesh->GetNumberOfPoints();
    double b[6];
    mesh->GetBounds(b);
    for (int k = 0; k < 3; ++k)
        e.size[k] = b[2 * k + 1] - b[2 * k];
    std::sort(std::begin(e.size), std::end(e.size));
    return e;
}

// What the file itself holds, read back with a reader of the test's own.
Extent extentOfFile(const QString& path)
{
    auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
    reader->SetFileName(path.toLocal8Bit().constData());
    reader->Update();
    return extentOf(reader->GetOutput());
}

bool writeSocket(vtkPolyData* mesh, const QString& path)
{
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetFileName(path.toLocal8Bit().constData());
    writer->SetInputData(mesh);
    return writer->Write() == 1;
}

struct Outcome {
    std::vector<std::string> failures;
    QStringList buttons;
    Extent afterFirst;
    Extent afterSecond;
};

vtkPolyData* workingSurface(WorkspaceState& state)
{
    mesh::Mesh* working = fendral::test::workingMesh(state);
    return working ? working->polyData.Get() : nullptr;
}

QPushButton* socketButton(ui::SelectionTool* page, const QString& name)
{
    for (QPushButton* button : page->findChildren<QPushButton*>())
        if (button->text() == name)
            return button;
    return nullptr;
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why) ||
        !fendral::test::openProduct(app, QStringLiteral("Selection"), &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    settle(500);
    auto* page = fendral::test::clickStepPage<ui::SelectionTool>(shell, state, QStringLiteral("selection"), &why);
    if (!page)
        return fail(why);
    for (QPushButton* button : page->findChildren<QPushButton*>())
        out.buttons.append(button->text());
    fendral::test::grabScreen(shell, QStringLiteral("socket_selection_e2e_1_page"));

    const auto pick = [&](const QString& name, Extent& after) {
        QPushButton* button = socketButton(page, name);
        if (!button)
            return fail("the page has no button for " + name.toStdString());
        const vtkIdType before = extentOf(workingSurface(state)).points;
        QTest::mouseClick(button, Qt::LeftButton);
        if (!waitUntil(
                [&] {
                    const vtkIdType now = extentOf(workingSurface(state)).points;
                    return now > 0 && now != before;
                },
                30000))
            return fail("clicking " + name.toStdString() + " loaded no socket");
        settle(500);
        after = extentOf(workingSurface(state));
    };
    pick(QStringLiteral("forearm_socket"), out.afterFirst);
    fendral::test::grabScreen(shell, QStringLiteral("socket_selection_e2e_2_first_socket"));
    pick(QStringLiteral("arm_socket"), out.afterSecond);
    fendral::test::grabScreen(shell, QStringLiteral("socket_selection_e2e_3_second_socket"));
}

// Writes the two sockets into socketFolder, runs the road with workingFolder as the working
// folder and checks what each click loaded against the files themselves.
void runRoad(const QString& socketFolder, const QString& workingFolder, const std::string& email)
{
    const QString forearm = socketFolder + QStringLiteral("/forearm_socket.vtp");
    const QString arm = socketFolder + QStringLiteral("/arm_socket.vtp");
    ASSERT_TRUE(writeSocket(corpus::openCylinder(35.0, 180.0, 40, 64), forearm));
    ASSERT_TRUE(writeSocket(corpus::ellipsoid(45.0, 40.0, 120.0, 50, 80), arm));
    const Extent forearmFile = extentOfFile(forearm);
    const Extent armFile = extentOfFile(arm);
    ASSERT_NE(forearmFile.points, armFile.points);

    // The page lists the sockets it finds when it is built.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workingFolder));
    Outcome out;
    const ::testing::AssertionResult ran = fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email); }, out.failures);
    QDir::setCurrent(previous);
    ASSERT_TRUE(ran);

    EXPECT_EQ(out.buttons, QStringList({"arm_socket", "forearm_socket"})) << "one button per socket, in path order";
    EXPECT_EQ(out.afterFirst.points, forearmFile.points) << "the first click loads the forearm socket";
    EXPECT_EQ(out.afterSecond.points, armFile.points) << "the second click replaces it with the arm socket";
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(out.afterFirst.size[k], forearmFile.size[k], 1e-6 * (1.0 + forearmFile.size[k])) << k;
        EXPECT_NEAR(out.afterSecond.size[k], armFile.size[k], 1e-6 * (1.0 + armFile.size[k])) << k;
    }
}

} // namespace

TEST(SocketSelectionEndToEnd, TheSocketStepsButtonsLoadEachSocketInTurn)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("sockets")));
    runRoad(folder.filePath(QStringLiteral("sockets")), folder.path(), "socket-e2e@clinic.test");
}

// The library found above the program's folder: a click loads the file the page listed,
// though the working folder has no "sockets" of its own.
TEST(SocketSelectionEndToEnd, SocketsBesideTheProgramLoadFromThere)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    const QString programFolder = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', 0, -2);
    const QString library = QDir::cleanPath(programFolder + QStringLiteral("/../sockets"));
    if (QFileInfo::exists(library))
        GTEST_SKIP() << library.toStdString() << " exists already: it is not this test's to fill";
    ASSERT_TRUE(QDir().mkpath(library));
    struct Removal {
        QString path;
        ~Removal() { QDir(path).removeRecursively(); }
    } removal{library};
    QTemporaryDir working;
    runRoad(library, working.path(), "socket-library-e2e@clinic.test");
}
