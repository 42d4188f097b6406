#include "app/connections/ExportConnectionBinder.h"

#include "ScanCorpus.h"
#include "app/events/ExportEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/ExportedMeshCheck.h"
#include "mesh/MeshHandler.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/TestEnvironment.h"
#include "ui/UiEvents.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::app;

namespace {

// A noisy limb-like scan with open holes and a loose crumb beside it.
vtkSmartPointer<vtkPolyData> scanWithCrumb()
{
    auto body = corpus::ellipsoid(40.0, 35.0, 80.0, 24, 36);
    corpus::addScanNoise(body, 0.2, 0.3, 5);
    corpus::HoleLayout layout;
    layout.holeCount = 4;
    auto holed = corpus::punchHoles(body, layout, 9).mesh;
    return corpus::twoShells(holed, corpus::sphere(2.0, 6, 8));
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Question {
    QString title;
    QString text;
    bool yesIsDefault;
};

class ExportBinder : public ::testing::Test {
protected:
    ExportBinder()
    {
        bus.subscribe<ModelExportFinishedEvent>([this](ModelExportFinishedEvent& e) { finished.push_back(e.filePath); },
                                                core::SubscriptionLifetime::Application);
        bus.subscribe<ui::OverlayHintRequestedEvent>(
            [this](ui::OverlayHintRequestedEvent& e) { hints.push_back(QString::fromStdString(e.text)); },
            core::SubscriptionLifetime::Application);
    }

    ModelExportDeps deps(const QString& product, bool cnc = false)
    {
        ModelExportDeps d;
        d.bus = &bus;
        d.meshModule = &workspace.module;
        d.sceneView = &workspace.scene;
        d.commands = &commands;
        d.productName = product;
        d.cncMode = cnc;
        d.dialogs.chooseModelPath = [this](QWidget*) { return target; };
        d.dialogs.chooseVtpPath = [this](QWidget*) { return target; };
        d.dialogs.ask = [this](QWidget*, const QString& title, const QString& text, bool yesIsDefault) {
            questions.push_back({title, text, yesIsDefault});
            const bool answer = answers.empty() ? false : answers.front();
            if (!answers.empty()) {
                answers.erase(answers.begin());
            }
            return answer;
        };
        d.dialogs.warn = [this](QWidget*, const QString& title, const QString& text) {
            warnings.push_back(title + QStringLiteral(" | ") + text);
        };
        return d;
    }

    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    commandtest::Workspace workspace{scanWithCrumb(), &bus};
    core::CommandManager commands{&bus};
    QTemporaryDir folder;
    QString target = folder.filePath(QStringLiteral("shell.stl"));
    std::vector<bool> answers;
    std::vector<Question> questions;
    std::vector<QString> warnings;
    std::vector<std::string> finished;
    std::vector<QString> hints;
};

TEST_F(ExportBinder, AStandardExportWritesTheWorkingMeshAndReadsItBack)
{
    ExportConnectionBinder::exportModel(deps(QStringLiteral("Lower Extremity")));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0], target.toStdString());
    const core::Result<mesh::SurfaceSummary> file = mesh::checkExportedFile(target, workspace.working()->polyData);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.value.triangles, workspace.working()->polyData->GetNumberOfPolys());
}

TEST_F(ExportBinder, AnExistingFileIsReplacedOnlyAfterTheUserAgrees)
{
    {
        QFile earlier(target);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier design");
    }
    answers = {false};
    ExportConnectionBinder::exportModel(deps(QStringLiteral("AFO")));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, core::Lang::s("sys_export_overwrite_title"));
    EXPECT_FALSE(questions[0].yesIsDefault);
    EXPECT_EQ(contentsOf(target), QByteArray("earlier design"));
    EXPECT_TRUE(finished.empty());

    answers = {true};
    ExportConnectionBinder::exportModel(deps(QStringLiteral("AFO")));
    EXPECT_EQ(finished.size(), 1u);
    EXPECT_NE(contentsOf(target), QByteArray("earlier design"));
}

TEST_F(ExportBinder, TheWatertightQuestionSaysHowManyPiecesWillBeDropped)
{
    const vtkIdType cellsBefore = workspace.working()->polyData->GetNumberOfPolys();
    answers = {false};
    ExportConnectionBinder::exportModel(deps(QStringLiteral("Lower Extremity"), true));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, core::Lang::s("sys_export_watertight_title"));
    EXPECT_TRUE(questions[0].yesIsDefault);
    EXPECT_TRUE(questions[0].text.contains(core::Lang::s("sys_export_watertight_drops_regions").arg(1)));
    // Answered No: the unrepaired surface is written as it is.
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(mesh::checkExportedFile(target, workspace.working()->polyData).value.triangles, cellsBefore);
    EXPECT_TRUE(commands.undoStack().empty());
}

TEST_F(ExportBinder, ARepairedExportIsOneClosedManifoldPiece)
{
    answers = {true};
    ExportConnectionBinder::exportModel(deps(QStringLiteral("Lower Extremity"), true));
    ASSERT_TRUE(test::waitUntil([this] { return !finished.empty() || !warnings.empty(); }, 120000));
    ASSERT_TRUE(warnings.empty()) << warnings.front().toStdString();
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0], core::Lang::s("sys_export_watertight_dropped").arg(1));
    const core::Result<mesh::SurfaceSummary> file = mesh::checkExportedFile(target, workspace.working()->polyData);
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file.value.closed());
    EXPECT_EQ(file.value.nonManifoldEdges, 0);
    EXPECT_EQ(mesh::countConnectedRegions(workspace.working()->polyData), 1);
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

TEST_F(ExportBinder, WithoutAMeshOnlyAHintIsShown)
{
    workspace.module.meshHandler()->removeMesh("default");
    ExportConnectionBinder::exportModel(deps(QStringLiteral("Lower Extremity")));
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0], core::Lang::s("tut_ue_msg_export_no_mesh"));
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ExportBinder, InsolesExportTheirShellOnlyWhenItHasPoints)
{
    workspace.module.meshHandler()->setMesh("insoles_shell", mesh::Mesh(vtkSmartPointer<vtkPolyData>::New()));
    ExportConnectionBinder::exportModel(deps(QStringLiteral("Insoles")));
    EXPECT_TRUE(mesh::checkExportedFile(target, workspace.working()->polyData).ok());

    auto insole = corpus::sphere(5.0, 6, 8);
    workspace.module.meshHandler()->setMesh("insoles_shell", mesh::Mesh(insole));
    answers = {true};
    ExportConnectionBinder::exportModel(deps(QStringLiteral("Insoles")));
    EXPECT_TRUE(mesh::checkExportedFile(target, insole).ok());
}

TEST_F(ExportBinder, TheHelmetShellIsNeverExportedFromHere)
{
    ExportConnectionBinder::exportModel(deps(QStringLiteral("Vava Vuvavi Rodezi")));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], core::Lang::s("hsd_validate_status_export_blocked") + QStringLiteral(" | ") +
                               core::Lang::s("hsd_validate_status_export_no_shell"));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(finished.empty());
}

TEST_F(ExportBinder, AFailedWriteIsShownAndNothingIsAnnounced)
{
    target = folder.filePath(QStringLiteral("missing/shell.stl"));
    ExportConnectionBinder::exportModel(deps(QStringLiteral("AFO")));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], core::Lang::s("sys_export_failed_title") + QStringLiteral(" | ") +
                               core::Lang::s("hsd_validate_status_export_fail_write").arg(target));
    EXPECT_TRUE(finished.empty());

    target.clear(); // a cancelled dialog is no failure
    ExportConnectionBinder::exportModel(deps(QStringLiteral("AFO")));
    ExportConnectionBinder::exportVtp(deps(QStringLiteral("AFO")));
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(ExportBinder, TheVtpExportWritesTheWorkingMeshUnchanged)
{
    target = folder.filePath(QStringLiteral("raw.vtp"));
    ExportConnectionBinder::exportVtp(deps(QStringLiteral("AFO"), true));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(mesh::checkExportedFile(target, workspace.working()->polyData).ok());
    EXPECT_TRUE(finished.empty());
}

} // namespace
