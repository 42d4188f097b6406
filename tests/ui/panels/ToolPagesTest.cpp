#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/panels/AfoAlignTool.h"
#include "ui/panels/AlignTool.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/ExportVTPTool.h"
#include "ui/panels/MeshEditComponents.h"
#include "ui/panels/SelectionTool.h"
#include "ui/panels/SocketObject.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <string>

using namespace fendral;
using namespace fendral::ui;

namespace {

class ToolPages : public ::testing::Test {
protected:
    QCoreApplication* app = test::guiApp();
};

TEST_F(ToolPages, ExportPageEmitsItsRequestsAndKeepsThePdfButtonHidden)
{
    ExportTool page;
    page.show();
    EXPECT_FALSE(page.pdfButton()->isVisible());
    EXPECT_EQ(page.exportButton()->text(), core::Lang::s("export_model_file"));
    EXPECT_EQ(page.smoothing()->objectName(), "tutorial.export.smoothingGroup");
    EXPECT_EQ(page.smoothing()->levelSlider(), nullptr);

    QSignalSpy file(&page, &ExportTool::exportFileRequested);
    QSignalSpy pdf(&page, &ExportTool::exportPdfRequested);
    page.exportButton()->click();
    page.pdfButton()->click();
    EXPECT_EQ(file.count(), 1);
    ASSERT_EQ(pdf.count(), 1);
    EXPECT_FALSE(pdf.at(0).at(0).toBool());

    ExportVTPTool vtp;
    QSignalSpy vtpFile(&vtp, &ExportVTPTool::exportFileRequested);
    vtp.button()->click();
    EXPECT_EQ(vtpFile.count(), 1);
}

TEST_F(ToolPages, AlignButtonTextFollowsTheActiveTool)
{
    AlignTool page;
    QSignalSpy activate(&page, &AlignTool::alignActivateRequested);
    QSignalSpy flip(&page, &AlignTool::alignFlipRequested);
    QSignalSpy apply(&page, &AlignTool::applyAlignRequested);
    page.setActive(true);
    EXPECT_EQ(page.activateButton()->text(), core::Lang::s("align_tool_active"));
    page.setActive(false);
    EXPECT_EQ(page.activateButton()->text(), core::Lang::s("activate_align_tool"));
    page.activateButton()->click();
    page.flipButton()->click();
    page.flipButton()->click();
    page.applyButton()->click();
    EXPECT_EQ(activate.count(), 1);
    EXPECT_EQ(flip.count(), 2);
    EXPECT_EQ(apply.count(), 1);
}

struct FootPage {
    AfoAlignTool page;
    int checkedCount() const
    {
        return int(page.firstMetatarsalButton()->isChecked()) + int(page.fifthMetatarsalButton()->isChecked()) +
               int(page.heelButton()->isChecked());
    }
};

TEST_F(ToolPages, FootAlignmentChecksAtMostThePendingPickButton)
{
    FootPage foot;
    AfoAlignTool& page = foot.page;
    page.selectPendingPoint(1);
    EXPECT_TRUE(page.fifthMetatarsalButton()->isChecked());
    EXPECT_EQ(foot.checkedCount(), 1);
    for (int outside : {3, -1}) {
        page.selectPendingPoint(2);
        page.selectPendingPoint(outside);
        EXPECT_EQ(foot.checkedCount(), 0) << outside;
    }

    QSignalSpy heel(&page, &AfoAlignTool::pickHeelRequested);
    page.heelButton()->click();
    page.heelButton()->click();
    EXPECT_EQ(heel.count(), 2);
    EXPECT_TRUE(page.heelButton()->isChecked());
    EXPECT_EQ(foot.checkedCount(), 1);

    page.showPointsPicked(3, 3, true, {});
    QSignalSpy align(&page, &AfoAlignTool::alignRequested);
    QSignalSpy clear(&page, &AfoAlignTool::clearRequested);
    QSignalSpy gizmo(&page, &AfoAlignTool::gizmoActivateRequested);
    for (QPushButton* button : {page.alignButton(), page.clearButton(), page.openGizmoButton()}) {
        page.firstMetatarsalButton()->click();
        button->click();
        EXPECT_EQ(foot.checkedCount(), 0) << button->text().toStdString();
    }
    EXPECT_EQ(align.count() + clear.count() + gizmo.count(), 3);
}

TEST_F(ToolPages, FootAlignmentPointCountAndNote)
{
    AfoAlignTool page;
    EXPECT_FALSE(page.alignButton()->isEnabled());
    page.showPointsPicked(2, 3, false, {});
    EXPECT_EQ(page.pointsLabel()->text(), core::Lang::s("ort_afo_align_points_picked").arg(2).arg(3));
    EXPECT_FALSE(page.alignButton()->isEnabled());
    page.showPointsPicked(3, 3, true, QStringLiteral("!"));
    EXPECT_TRUE(page.pointsLabel()->text().endsWith(QStringLiteral("  !")));
    EXPECT_TRUE(page.alignButton()->isEnabled());
}

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST_F(ToolPages, SocketsComeFromTheFirstFolderThatHasAny)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("empty"));
    QDir(root.path()).mkpath(QStringLiteral("first/nested.vtp"));
    QDir(root.path()).mkpath(QStringLiteral("second"));
    touch(root.filePath(QStringLiteral("first/b_tibia.VTP")));
    touch(root.filePath(QStringLiteral("first/a_femur.vtp")));
    touch(root.filePath(QStringLiteral("first/notes.txt")));
    touch(root.filePath(QStringLiteral("second/c_other.vtp")));
    const QStringList candidates = {root.filePath(QStringLiteral("missing")), root.filePath(QStringLiteral("empty")),
                                    root.filePath(QStringLiteral("first")), root.filePath(QStringLiteral("second"))};

    const QStringList files = listSocketFiles(candidates);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], QDir::cleanPath(root.filePath(QStringLiteral("first/a_femur.vtp"))));
    EXPECT_EQ(files[1], QDir::cleanPath(root.filePath(QStringLiteral("first/b_tibia.VTP"))));

    SelectionTool page(nullptr, candidates);
    const QList<SocketObject*> sockets = page.findChildren<SocketObject*>();
    ASSERT_EQ(sockets.size(), 2);
    EXPECT_EQ(sockets[0]->button()->text(), "a_femur");
    QSignalSpy selected(&page, &SelectionTool::socketSelected);
    sockets[1]->button()->click();
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).value<std::string>(), "b_tibia");
    EXPECT_EQ(page.socketPath("b_tibia"), files[1]);
}

TEST_F(ToolPages, ASocketNameNeverReachesAFileOutsideTheListedFolder)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("sockets"));
    touch(root.filePath(QStringLiteral("sockets/knee.vtp")));
    touch(root.filePath(QStringLiteral("outside.vtp")));
    SelectionTool page(nullptr, {root.filePath(QStringLiteral("sockets"))});
    EXPECT_FALSE(page.socketPath("knee").isEmpty());
    for (const char* name : {"../outside", "..", "/etc/passwd", "sub\\knee", "", "outside", "knee.vtp"}) {
        EXPECT_TRUE(page.socketPath(name).isEmpty()) << name;
    }

    // An empty library names the folders it reads, so the person knows where a socket file goes.
    const QString nothing = root.filePath(QStringLiteral("nothing-here"));
    const QString empty = root.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("empty")));
    SelectionTool none(nullptr, {nothing, empty, nothing});
    const QList<QLabel*> labels = none.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), core::Lang::s("dlg_selection_no_socket_files"));
    EXPECT_EQ(labels[1]->text(),
              core::Lang::s("dlg_selection_socket_folders_fmt")
                  .arg(QDir::toNativeSeparators(nothing) + QLatin1Char('\n') + QDir::toNativeSeparators(empty)));
    EXPECT_TRUE(none.findChildren<SocketObject*>().isEmpty());
}

} // namespace
