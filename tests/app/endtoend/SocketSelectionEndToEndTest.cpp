// A clinician opens the upper-extremity selection product with two sockets in the library
// folder (the working folder's or the one beside the program), clicks its socket step on the step strip, clicks one
// socket's button and then the other's: each click makes that socket the working mesh, and nothing of the first is
// left. The first socket carries measurement annotations in its field data: the vector measurement store holds them
// after its click and nothing of them after the second. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "ScanCorpus.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "geometry/measure/MeasureToolIds.h"
#include "geometry/measure/VectorMeasurementData.h"
#include "mesh/Mesh.h"
#include "support/TestEnvironment.h"
#include "tools/measure/SideToolVolumeMeasureTool.h"
#include "ui/panels/SelectionTool.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <vtkFieldData.h>
#include <vtkIntArray.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>
#include <vtkXMLPolyDataWriter.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace socket_selection_e2e {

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

// The annotations a socket file may carry: one region (id 7, values 1 2 3, vertices 4 5 6) and
// one pair (1 2 3).
void annotate(vtkPolyData* mesh)
{
    const auto add = [mesh](const char* name, std::vector<int> values) {
        auto array = vtkSmartPointer<vtkIntArray>::New();
        array->SetName(name);
        for (int v : values)
            array->InsertNextValue(v);
        mesh->GetFieldData()->AddArray(array);
    };
    add("RegionCount", {1});
    add("RegionMeta_A", {7, 1, 2, 3});
    add("RegionVertexIds_7", {4, 5, 6});
    add("PairCount", {1});
    add("Pair_1", {1, 2, 3});
}

// What the vector measurement store read, as "region id: meta / vertices" and "pair: values".
QStringList annotationsOf(WorkspaceState& state)
{
    auto* handler = state.toolContainer
                        ? state.toolContainer->getTool<tools::VectorMeasurementHandler>(core::ToolVectorMeasurement)
                        : nullptr;
    if (!handler)
        return {QStringLiteral("no vector measurement tool")};
    QStringList read;
    for (const geometry::measure::VectorMeasurementRegion& r : handler->store().regions()) {
        QStringList vertices;
        for (std::int64_t id : r.vertexIds)
            vertices.append(QString::number(id));
        read.append(QStringLiteral("region %1: %2 %3 %4 / %5")
                        .arg(r.id)
                        .arg(r.meta1)
                        .arg(r.meta2)
                        .arg(r.meta3)
                        .arg(vertices.join(QLatin1Char(' '))));
    }
    for (const geometry::measure::VectorMeasurementPair& p : handler->store().pairs())
        read.append(QStringLiteral("pair: %1 %2 %3").arg(p.values[0]).arg(p.values[1]).arg(p.values[2]));
    return read;
}

struct Outcome {
    std::vector<std::string> failures;
    QStringList buttons;
    Extent afterFirst;
    Extent afterSecond;
    QStringList annotationsAfterFirst;
    QStringList annotationsAfterSecond;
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
    out.annotationsAfterFirst = annotationsOf(state);
    fendral::test::grabScreen(shell, QStringLiteral("socket_selection_e2e_2_first_socket"));
    pick(QStringLiteral("arm_socket"), out.afterSecond);
    out.annotationsAfterSecond = annotationsOf(state);
    fendral::test::grabScreen(shell, QStringLiteral("socket_selection_e2e_3_second_socket"));
}

// Writes the two sockets into socketFolder, runs the road with workingFolder as the working
// folder and checks what each click loaded against the files themselves.
void runRoad(const QString& socketFolder, const QString& workingFolder, const std::string& email)
{
    const QString forearm = socketFolder + QStringLiteral("/forearm_socket.vtp");
    const QString arm = socketFolder + QStringLiteral("/arm_socket.vtp");
    vtkSmartPointer<vtkPolyData> forearmSocket = corpus::openCylinder(35.0, 180.0, 40, 64);
    annotate(forearmSocket);
    ASSERT_TRUE(writeSocket(forearmSocket, forearm));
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
    EXPECT_EQ(out.annotationsAfterFirst, QStringList({"region 7: 1 2 3 / 4 5 6", "pair: 1 2 3"}))
        << "the vector measurement store reads the clicked socket's annotations";
    EXPECT_TRUE(out.annotationsAfterSecond.isEmpty()) << "a socket without annotations leaves none of the first: "
                                                      << out.annotationsAfterSecond.join("; ").toStdString();
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(out.afterFirst.size[k], forearmFile.size[k], 1e-6 * (1.0 + forearmFile.size[k])) << k;
        EXPECT_NEAR(out.afterSecond.size[k], armFile.size[k], 1e-6 * (1.0 + armFile.size[k])) << k;
    }
}

} // namespace

TEST(SocketSelectionEndToEnd, TheSocketStepsButtonsLoadEachSocketInTurn)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("sockets")));
    runRoad(folder.filePath(QStringLiteral("sockets")), folder.path(), "socket-e2e@clinic.test");
}

// The library found above the program's folder: a click loads the file the page listed,
// though the working folder has no "sockets" of its own.
TEST(SocketSelectionEndToEnd, SocketsBesideTheProgramLoadFromThere)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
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

} // namespace socket_selection_e2e
