// A clinician loads a scan, which the program uploads to the backend by itself, logging its
// progress at the quarter steps; the cloud mesh list shows it, a click chooses it, and the
// stored copy comes back into the workspace byte for byte. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "LocalBackendProcess.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/import/ImportTestMeshes.h"
#include "support/CapturedLog.h"
#include "support/TestEnvironment.h"
#include "ui/components/dialogs/CloudMeshSelectionDialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <vtkPLYWriter.h>
#include <vtkPolyData.h>

#include <optional>
#include <vector>

namespace storage_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::waitUntil;

void screenshot(AppShellWindow* shell, const char* name)
{
    fendral::test::grabScreen(shell, QStringLiteral("storage_e2e_") + QLatin1String(name));
}

// Gives -1 when there is no mesh module, no mesh named "default" or no geometry in it, so 0 can
// only mean a mesh that is there but empty.
vtkIdType workingPointCount(WorkspaceState& state)
{
    mesh::Mesh* mesh = state.meshModule ? state.meshModule->meshHandler()->getMesh("default") : nullptr;
    return mesh && mesh->polyData ? mesh->polyData->GetNumberOfPoints() : -1;
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Filled by drive while the program runs and checked by the test after it has ended. The defaults
// are values the checks reject, such as 0 rows against an expected 1, so a step that was never
// reached shows up as a failed expectation.
struct Outcome {
    std::vector<std::string> failures;
    std::optional<core::MeshUploadedEvent> uploaded;
    int listedRows = 0;
    QString chosenFileName;
    QString statusText;
    bool downloadMatchesUpload = false;
    vtkIdType pointsAfterLoad = -1;
    vtkIdType pointsAfterDownload = -1;
};

// Runs the whole story inside the live program and stops at the first step that fails, leaving the
// later fields at their defaults. Once the first subscription exists, each way out has to go
// through cleanUp.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const std::string& password,
           const QString& scanPath, const QString& downloadPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, password, &why) ||
        !fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    core::EventBus* bus = app.bus();
    std::vector<std::uint64_t> subscriptions;
    // Holds the list by reference, so ids added further down are covered too. The handlers write
    // to objects they hold by reference, one of them a local of this function, and must be off the
    // bus before it returns.
    const auto cleanUp = [&]() {
        for (const std::uint64_t id : subscriptions)
            bus->unsubscribe(id);
    };
    // Subscribed before the load starts, so a quick upload cannot be missed. Only the first event
    // is kept: an upload that follows the second load, further down, cannot replace the one the
    // test checks.
    subscriptions.push_back(bus->subscribe<core::MeshUploadedEvent>(
        [&out](core::MeshUploadedEvent& e) {
            if (!out.uploaded)
                out.uploaded = e;
        },
        core::SubscriptionLifetime::Application));
    std::optional<core::MeshDownloadedEvent> downloaded;
    subscriptions.push_back(bus->subscribe<core::MeshDownloadedEvent>(
        [&downloaded](core::MeshDownloadedEvent& e) { downloaded = e; }, core::SubscriptionLifetime::Application));

    // The load keeps a copy in the mesh cache and uploads it without being asked.
    state.meshFileLoader->loadMeshInBackground(scanPath.toStdString(), {}, {});
    if (!waitUntil([&] { return out.uploaded.has_value(); }, 60000)) {
        cleanUp();
        return fail("no upload followed the load");
    }
    // The baseline for the count taken after the download; the test wants it above 0, so two
    // missing meshes at -1 each cannot pass as equal.
    out.pointsAfterLoad = workingPointCount(state);
    // Read before the second load, which may put a copy of its own in the cache and change what
    // counts as the last one.
    const QString cachedCopy = QString::fromStdString(state.meshFileStore->lastCachePath());
    screenshot(shell, "1_loaded_and_uploaded");

    // The dialog deletes itself on closing, and the QPointer then turns null. That is why the wait
    // and the failure message below test it before use.
    QPointer<ui::CloudMeshSelectionDialog> dialog = new ui::CloudMeshSelectionDialog(bus, "", "", shell);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // The end of loading is not enough: the first row's item must also exist in the window, since
    // the next step clicks it.
    if (!waitUntil(
            [&] { return dialog && !dialog->isLoading() && fendral::test::findInWindow(dialog, "cloudMeshRow_0"); },
            20000)) {
        cleanUp();
        return fail("the cloud list did not show the upload: " + (dialog ? dialog->statusText().toStdString() : ""));
    }
    // Rows and status are read now because the dialog will be gone once a row has been chosen.
    out.listedRows = int(dialog->meshRecords().size());
    out.statusText = dialog->statusText();
    // The condition is never true, so this is a plain pause of 400 ms before the picture, and its
    // result means nothing.
    waitUntil([] { return false; }, 400);
    screenshot(shell, "2_cloud_list");
    if (!fendral::test::clickItem(dialog, QStringLiteral("cloudMeshRow_0"))) {
        cleanUp();
        return fail("the first row could not be clicked");
    }
    waitUntil([] { return false; }, 200);
    screenshot(shell, "3_row_chosen");
    QString storagePath;
    QString meshUuid;
    // Connected before the button is clicked, and the selection is copied while the signal is
    // being delivered, when the dialog still exists.
    QObject::connect(dialog, &QDialog::accepted, dialog, [&, d = dialog.data()]() {
        storagePath = d->selectedStoragePath();
        meshUuid = d->selectedMeshUuid();
        out.chosenFileName = d->selectedFileName();
    });
    // The storage path doubles as the sign that the dialog was accepted: it stays empty until the
    // handler above has run. An accepted dialog without a path therefore ends here as a failure
    // too.
    if (!fendral::test::clickItem(dialog, QStringLiteral("cloudMeshChoose")) ||
        !waitUntil([&] { return !storagePath.isEmpty(); }, 30000)) {
        cleanUp();
        return fail("choosing the row did not accept the dialog");
    }

    // Path and id come from the chosen row and not from the upload event, so the download also
    // proves that the list's record leads to the stored file.
    bus->publish(core::MeshDownloadRequestedEvent{storagePath.toStdString(), meshUuid.toStdString(),
                                                  downloadPath.toStdString(), 0});
    // Fails in two ways: no event within 30 seconds, reported as "no answer", or an event without
    // success, reported with its own message. The wait comes first because the event may be read
    // only once it has arrived.
    if (!waitUntil([&] { return downloaded.has_value(); }, 30000) || !downloaded->success) {
        cleanUp();
        return fail("the download failed: " + (downloaded ? downloaded->errorMessage : std::string("no answer")));
    }
    // Without a cache path the result is false; otherwise two unread files could compare as equal
    // empty arrays.
    out.downloadMatchesUpload = !cachedCopy.isEmpty() && contentsOf(downloadPath) == contentsOf(cachedCopy);
    state.meshFileLoader->loadMeshInBackground(downloadPath.toStdString(), {}, {});
    waitUntil([&] { return !state.meshFileLoader->isLoadingInBackground(); }, 30000);
    waitUntil([] { return false; }, 500);
    out.pointsAfterDownload = workingPointCount(state);
    screenshot(shell, "4_downloaded_into_workspace");
    // Unsubscribes while the bus and the captured locals still exist, before the shell is closed.
    cleanUp();
    shell->close();
}

} // namespace

TEST(StorageEndToEnd, ALoadedScanIsUploadedListedChosenAndDownloadedIntoTheWorkspace)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    // Scan and download share the temporary folder, which is removed when the test ends and so
    // outlives the program's run.
    const QString scanPath = files.filePath(QStringLiteral("left_foot.ply"));
    {
        auto writer = vtkSmartPointer<vtkPLYWriter>::New();
        writer->SetFileName(scanPath.toStdString().c_str());
        writer->SetInputData(importtest::scanWithThreeHoles());
        writer->SetFileTypeToBinary();
        // VTK's writer returns 1 on success; without the file there is nothing to load, so the
        // test stops here.
        ASSERT_EQ(writer->Write(), 1);
    }
    const QString downloadPath = files.filePath(QStringLiteral("from_cloud.vtp"));

    const std::string email = "storage-e2e@clinic.test";
    const std::string password = "a-long-test-password-42";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(fendral::test::startBackendForProgram(backend, email, password, "E2E Klinik", &why)) << why;
    Outcome out;
    // Starts capturing before the program runs, so that the upload's rows are in it; they are read
    // once the program has ended.
    fendral::test::CapturedLog log;
    fendral::test::runProgram(
        [&](ApplicationManager& app) { drive(app, out, email, password, scanPath, downloadPath); });
    QStringList progress;
    QString progressFile;
    QString uploadedFile;
    // Percentages are collected in the order they were logged, while each file id keeps the value
    // of its last row.
    for (const auto& [name, fields] : log.records()) {
        if (name == QLatin1String("mesh_upload_progress")) {
            progress.append(fields.value(QStringLiteral("progress_percent")));
            progressFile = fields.value(QStringLiteral("file_id"));
        } else if (name == QLatin1String("mesh_upload_success")) {
            uploadedFile = fields.value(QStringLiteral("file_id"));
        }
    }

    // Reported ahead of the checks, so the step that broke is named before the expectations that
    // fail because of it.
    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    ASSERT_TRUE(out.uploaded.has_value());
    EXPECT_TRUE(out.uploaded->success) << out.uploaded->errorMessage;
    EXPECT_FALSE(out.uploaded->meshUuid.empty());
    EXPECT_EQ(out.listedRows, 1);
    EXPECT_EQ(out.statusText, core::Lang::counted("dlg_cloudmesh_files_found", 1).arg(1))
        << out.statusText.toStdString();
    EXPECT_EQ(out.chosenFileName.toStdString(), out.uploaded->fileName);
    EXPECT_TRUE(out.downloadMatchesUpload) << "the stored copy comes back byte for byte";
    EXPECT_GT(out.pointsAfterLoad, 0);
    EXPECT_EQ(out.pointsAfterDownload, out.pointsAfterLoad);
    ASSERT_FALSE(progress.isEmpty()) << "the upload's progress is logged";
    EXPECT_EQ(progress.last(), QStringLiteral("100"));
    // Only quarter steps may be logged: 75 leaves 0 and passes, 80 leaves 5 and fails.
    for (const QString& percent : progress)
        EXPECT_EQ(percent.toInt() % 25, 0) << percent.toStdString();
    EXPECT_EQ(progressFile, uploadedFile) << "the progress rows name the uploaded file by its id";
}

} // namespace storage_e2e
