// A clinician compares two head scans kept in the cloud: on the compare screen each panel's
// "Select Model" button opens the patient's cloud list, a row and "Choose" are clicked, and
// the scan is downloaded into the panel with the scan date stored with it, and with the clinical
// photographs stored with it (the other scan has none). With the backend gone the panel says
// that the download failed. A record stored after the pick has its pictures fetched by the
// report. Pictures come from the X screen.
#include "CompareScreen.h"
#include "CranialReportDialogs.h"
#include "EndToEndSession.h"
#include "LocalBackendProcess.h"
#include "app/ApplicationManager.h"
#include "app/shell/AppShellWindow.h"
#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "reports/ModelCompareWorkspace.h"
#include "support/TestEnvironment.h"
#include "ui/components/dialogs/CloudMeshSelectionDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace model_compare_cloud_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::headOnItsBase;
using fendral::test::settle;
using fendral::test::shownIndex;
using fendral::test::waitUntil;

struct Outcome {
    std::vector<std::string> failures;
    int listedRows = 0;
    QStringList panelTexts;
    QString panelOneFile;
    QString panelZeroFile;
    QDate storedDate; // T1's date as the series holds it
    QString firstLabel;
    QString summary;
    int viewColours[2] = {0, 0};
    QString failedPanelText;
    bool failedPanelHasMesh = true;
    QStringList panelZeroPhotos;
    QColor panelZeroFrontColour;
    QStringList panelOnePhotos;
};

// Uploads the files through the program's storage service, as a scan loaded in a product is
// uploaded, and stores a scan date for those that have one. The ids by file name.
std::map<QString, std::string> storeScans(core::EventBus* bus, const std::vector<std::pair<QString, QDate>>& scans,
                                          std::string* why)
{
    std::map<QString, std::string> ids;
    std::vector<core::MeshUploadedEvent> uploaded;
    std::vector<core::MeshScanDateUpdatedEvent> dated;
    const std::uint64_t up = bus->subscribe<core::MeshUploadedEvent>(
        [&uploaded](core::MeshUploadedEvent& e) { uploaded.push_back(e); }, core::SubscriptionLifetime::Application);
    const std::uint64_t date = bus->subscribe<core::MeshScanDateUpdatedEvent>(
        [&dated](core::MeshScanDateUpdatedEvent& e) { dated.push_back(e); }, core::SubscriptionLifetime::Application);
    for (const auto& [path, scanDate] : scans) {
        const QFileInfo file(path);
        uploaded.clear();
        bus->publish(core::MeshUploadRequestedEvent{
            path.toStdString(), file.fileName().toStdString(), {}, file.size(), {}, "head_scan"});
        if (!waitUntil([&] { return !uploaded.empty(); }, 60000) || !uploaded.front().success) {
            *why = "the upload of " + file.fileName().toStdString() +
                   " failed: " + (uploaded.empty() ? std::string("no answer") : uploaded.front().errorMessage);
            break;
        }
        ids[file.fileName()] = uploaded.front().meshUuid;
        if (!scanDate.isValid())
            continue;
        dated.clear();
        bus->publish(
            core::MeshScanDateUpdateRequestedEvent{QString::fromStdString(uploaded.front().meshUuid), scanDate});
        if (!waitUntil([&] { return !dated.empty(); }, 30000) || !dated.front().success) {
            *why = "the scan date could not be stored";
            break;
        }
    }
    bus->unsubscribe(up);
    bus->unsubscribe(date);
    return ids;
}

// Stores clinical photographs with the uploaded scan through the program's storage service, as
// the head-scan photo step saves the pictures added by hand. False with the reason when the
// service refuses.
bool storePhotos(core::EventBus* bus, const QString& fileName, const std::string& meshUuid,
                 const QMap<QString, QImage>& photos, std::string* why)
{
    std::vector<bool> outcomes;
    core::CranialImagesUploadRequestedEvent request;
    request.meshFileName = fileName;
    request.meshUuid = QString::fromStdString(meshUuid);
    request.manualImages = photos;
    request.onFinished = [&outcomes](bool ok) { outcomes.push_back(ok); };
    bus->publish(request);
    if (!waitUntil([&] { return !outcomes.empty(); }, 60000) || !outcomes.front()) {
        *why = "the photographs of " + fileName.toStdString() + " were not stored";
        return false;
    }
    settle(50);
    return true;
}

// Stores, through the program's storage service, a measurement record of one slice at 30 mm
// (front-back 150 mm, left-right ml) with the uploaded scan, as the head-scan tools save their
// slices with a picture. False with the reason when the service refuses.
bool storeSliceRecord(core::EventBus* bus, const QString& fileName, const std::string& meshUuid, double ml,
                      std::string* why)
{
    core::HeadSlicerSliceRow row;
    row.nominalMm = 30;
    row.heightAboveZMinMm = 30.0;
    row.ap = 150.0;
    row.ml = ml;
    row.diagonal1 = 140.0;
    row.diagonal2 = 132.0;
    row.circumference = 431.4;
    std::vector<bool> outcomes;
    core::CranialImagesUploadRequestedEvent request;
    request.meshFileName = fileName;
    request.meshUuid = QString::fromStdString(meshUuid);
    QImage top(40, 30, QImage::Format_RGB32);
    top.fill(QColor(90, 90, 90));
    request.images = {{QStringLiteral("top"), top}};
    request.sliceRows = {row};
    request.onFinished = [&outcomes](bool ok) { outcomes.push_back(ok); };
    bus->publish(request);
    if (!waitUntil([&] { return !outcomes.empty(); }, 60000) || !outcomes.front()) {
        *why = "the measurement record of " + fileName.toStdString() + " was not stored";
        return false;
    }
    settle(50);
    return true;
}

// Clicks the panel's cloud button; in the list that opens, clicks the row of that file and
// "Choose". `beforeChoose` runs once the rows are shown. False when the list or the row did
// not come.
bool pickFromCloudByClicks(reports::ModelCompareWorkspace* compare, int panel, const QString& fileName, int* rows,
                           const std::function<void()>& beforeChoose = {})
{
    bool chosen = false;
    QElapsedTimer started;
    started.start();
    auto* poll = new QTimer();
    // Polled from the dialog's own event loop: it is modal.
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll]() {
        ui::CloudMeshSelectionDialog* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<ui::CloudMeshSelectionDialog*>(top); d && d->isVisible())
                dialog = d;
        }
        if (started.elapsed() > 30000) {
            if (dialog)
                dialog->doReject();
            poll->deleteLater();
            return;
        }
        if (!dialog || dialog->isLoading())
            return;
        const QVariantList records = dialog->meshRecords();
        int row = -1;
        for (int i = 0; i < records.size(); ++i) {
            if (records[i].toMap().value(QStringLiteral("fileName")).toString() == fileName)
                row = i;
        }
        if (row < 0 || !fendral::test::findInWindow(dialog, QStringLiteral("cloudMeshRow_%1").arg(row)))
            return;
        poll->stop();
        poll->deleteLater();
        *rows = int(records.size());
        settle(300);
        fendral::test::grabScreen(qobject_cast<AppShellWindow*>(compare->window()),
                                  QStringLiteral("model_compare_cloud_e2e_list_%1").arg(panel));
        if (beforeChoose)
            beforeChoose();
        chosen = fendral::test::clickItem(dialog, QStringLiteral("cloudMeshRow_%1").arg(row));
        settle(150);
        chosen = chosen && fendral::test::clickItem(dialog, QStringLiteral("cloudMeshChoose"));
        if (!chosen)
            dialog->doReject();
    });
    poll->start(50);
    QPointer<QTimer> guard(poll);
    QTest::mouseClick(compare->panelCloudButton(panel), Qt::LeftButton);
    delete guard.data(); // it refers to this call's locals
    return chosen;
}

void drive(ApplicationManager& app, Outcome& out, std::optional<fendral::test::LocalBackendProcess>& backend,
           const std::string& email, const QString& first, const QString& second, const QString& third)
{
    AppShellWindow* shell = app.shellWindow();
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back(why);
        shell->close();
    };
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    const QDate monthAgo = QDate::currentDate().addMonths(-1);
    const std::map<QString, std::string> ids =
        storeScans(app.bus(), {{first, monthAgo}, {second, QDate::currentDate()}, {third, QDate()}}, &why);
    if (!why.empty())
        return fail(why);
    QImage front(80, 60, QImage::Format_RGB32);
    front.fill(QColor(200, 30, 40));
    QImage side(80, 60, QImage::Format_RGB32);
    side.fill(QColor(30, 40, 200));
    const QString secondName = QFileInfo(second).fileName();
    if (!storePhotos(app.bus(), secondName, ids.at(secondName), {{"front", front}, {"left", side}}, &why))
        return fail(why);
    reports::ModelCompareWorkspace* compare = fendral::test::openCompareScreen(shell, &why);
    if (!compare)
        return fail(why);
    // The head-scan tools aligned the stored scans and kept their alignments.
    for (const auto& [path, id] : ids)
        if (!fendral::test::recordHeadAlignment(app.bus(), path, compare->patientId(), &why,
                                                QString::fromStdString(id)))
            return fail(why);

    // The current scan into panel 0, the earlier one into panel 1.
    const std::pair<int, QString> picks[] = {{0, QFileInfo(second).fileName()}, {1, QFileInfo(first).fileName()}};
    for (const auto& pick : picks) {
        const int panel = pick.first;
        const QString& name = pick.second;
        if (!pickFromCloudByClicks(compare, panel, name, &out.listedRows))
            return fail("the cloud list did not offer " + name.toStdString());
        const bool loaded = waitUntil(
            [&] {
                return compare->loadedScanCount() > panel && compare->loadedScans()[static_cast<size_t>(panel)].mesh;
            },
            60000);
        if (!loaded)
            return fail("the download did not reach panel " + std::to_string(panel) + ": " +
                        compare->panelInfoLabel(panel)->text().toStdString());
    }
    if (!waitUntil([&] { return !compare->isMeasuring(); }, 120000))
        return fail("the downloaded scans were not measured");
    // Its record says it has photographs: they are fetched after it.
    waitUntil([&] { return !compare->scanData().find(compare->loadedScans()[0].scanId)->photos.isEmpty(); }, 60000);
    settle(300);
    out.panelZeroPhotos = compare->scanData().find(compare->loadedScans()[0].scanId)->photos.keys();
    out.panelZeroFrontColour =
        compare->scanData().find(compare->loadedScans()[0].scanId)->photos.value("front").pixelColor(10, 10);
    out.panelOnePhotos = compare->scanData().find(compare->loadedScans()[1].scanId)->photos.keys();
    settle(500);
    const QImage screen = fendral::test::grabScreen(shell, QStringLiteral("model_compare_cloud_e2e_two_scans"));
    for (int i = 0; i < 2; ++i) {
        out.panelTexts << compare->panelInfoLabel(i)->text();
        for (QWidget* view : compare->panelFrame(i)->findChildren<QWidget*>()) {
            if (view->inherits("QOpenGLWidget"))
                out.viewColours[i] = fendral::test::coloursOnScreen(screen, shell, view);
        }
    }
    out.panelZeroFile = compare->loadedScans()[0].sourcePath;
    out.panelOneFile = compare->loadedScans()[1].sourcePath;
    out.storedDate = compare->series().entries.value(0).scanDate;
    out.firstLabel = compare->series().entries.value(0).label;
    out.summary = compare->summaryText();

    // The backend goes away after the list was shown: the third scan's download fails.
    QTest::mouseClick(compare->addPanelButton(), Qt::LeftButton);
    settle(200);
    if (!pickFromCloudByClicks(compare, 2, QFileInfo(third).fileName(), &out.listedRows,
                               [&backend]() { backend.reset(); }))
        return fail("the cloud list did not offer the third scan");
    waitUntil([&] { return compare->panelInfoLabel(2)->text().contains("Download error"); }, 60000);
    out.failedPanelText = compare->panelInfoLabel(2)->text();
    out.failedPanelHasMesh = compare->loadedScanCount() > 2 && compare->loadedScans()[2].mesh;
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("model_compare_cloud_e2e_download_failed"));
    shell->close();
}

TEST(ModelCompareCloudEndToEnd, TwoStoredHeadsArePickedByClicksDownloadedAndComparedAndAFailedDownloadIsSaid)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString first = files.filePath(QStringLiteral("head_t1.ply"));
    const QString second = files.filePath(QStringLiteral("head_t2.ply"));
    const QString third = files.filePath(QStringLiteral("head_t3.ply"));
    ASSERT_TRUE(fendral::test::writeScanFile(headOnItsBase(60.0, 70.0, 65.0), first));
    ASSERT_TRUE(fendral::test::writeScanFile(headOnItsBase(63.0, 70.0, 65.0), second));
    ASSERT_TRUE(fendral::test::writeScanFile(headOnItsBase(62.0, 70.0, 65.0), third));
    const std::string email = "model-compare-cloud-e2e@clinic.test";
    std::optional<fendral::test::LocalBackendProcess> backend;
    backend.emplace();
    std::string why;
    ASSERT_TRUE(
        fendral::test::startBackendForProgram(*backend, email, fendral::test::kTestPassword, "E2E Klinik", &why))
        << why;
    Outcome out;
    fendral::test::runProgram([&](ApplicationManager& app) { drive(app, out, backend, email, first, second, third); });
    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    ASSERT_EQ(out.panelTexts.size(), 2);
    EXPECT_EQ(out.listedRows, 3);
    EXPECT_TRUE(out.panelTexts[0].startsWith("head_t2.ply (Cloud)")) << out.panelTexts[0].toStdString();
    EXPECT_TRUE(out.panelTexts[1].startsWith("head_t1.ply (Cloud)")) << out.panelTexts[1].toStdString();
    EXPECT_NEAR(shownIndex(out.panelTexts[0], "CI"), 90.0, 0.3) << out.panelTexts[0].toStdString();
    EXPECT_NEAR(shownIndex(out.panelTexts[1], "CI"), 85.7, 0.3) << out.panelTexts[1].toStdString();
    EXPECT_GT(out.viewColours[0], 20) << "panel 0 shows the downloaded head on the X screen";
    EXPECT_GT(out.viewColours[1], 20) << "panel 1 shows the downloaded head on the X screen";
    // Each download in a folder of its own, never the bare temporary folder.
    EXPECT_NE(QFileInfo(out.panelZeroFile).absolutePath(), QFileInfo(out.panelOneFile).absolutePath());
    EXPECT_NE(QFileInfo(out.panelOneFile).absolutePath(), QDir::tempPath());
    EXPECT_EQ(out.firstLabel, "head_t1.ply");
    EXPECT_EQ(out.storedDate, QDate::currentDate().addMonths(-1)) << "the scan date stored in the backend";
    EXPECT_TRUE(out.summary.contains("T1") && out.summary.contains("T2")) << out.summary.toStdString();
    EXPECT_TRUE(out.failedPanelText.startsWith("head_t3.ply (Cloud)\nDownload error: "))
        << out.failedPanelText.toStdString();
    EXPECT_FALSE(out.failedPanelHasMesh);
    EXPECT_EQ(out.panelZeroPhotos, (QStringList{"front", "left"})) << "head_t2's stored photographs";
    EXPECT_LT(std::abs(out.panelZeroFrontColour.red() - 200) + std::abs(out.panelZeroFrontColour.blue() - 40), 30)
        << "the stored front photograph, through its JPEG";
    EXPECT_TRUE(out.panelOnePhotos.isEmpty()) << "head_t1 has none of head_t2's photographs";
}

// Signs in, uploads both files (the first dated a month ago, the second today), runs
// storeRecords on their ids, opens the compare screen, records their head alignments and picks
// the second into panel 0 and the first into panel 1 by clicks, waiting for both downloads.
// Null with the reason when a step does not happen.
reports::ModelCompareWorkspace*
compareTwoStoredScans(ApplicationManager& app, const std::string& email, const QString& first, const QString& second,
                      std::map<QString, std::string>* ids,
                      const std::function<bool(const std::map<QString, std::string>&, std::string*)>& storeRecords,
                      std::string* why)
{
    AppShellWindow* shell = app.shellWindow();
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, why))
        return nullptr;
    *ids = storeScans(app.bus(), {{first, QDate::currentDate().addMonths(-1)}, {second, QDate::currentDate()}}, why);
    if (!why->empty() || (storeRecords && !storeRecords(*ids, why)))
        return nullptr;
    reports::ModelCompareWorkspace* compare = fendral::test::openCompareScreen(shell, why);
    if (!compare)
        return nullptr;
    for (const auto& [path, id] : *ids)
        if (!fendral::test::recordHeadAlignment(app.bus(), path, compare->patientId(), why, QString::fromStdString(id)))
            return nullptr;
    int rows = 0;
    const std::pair<int, QString> picks[] = {{0, QFileInfo(second).fileName()}, {1, QFileInfo(first).fileName()}};
    for (const auto& [panel, name] : picks) {
        if (!pickFromCloudByClicks(compare, panel, name, &rows)) {
            *why = "the cloud list did not offer " + name.toStdString();
            return nullptr;
        }
        if (!waitUntil(
                [&, panel = panel] {
                    return compare->loadedScanCount() > panel &&
                           compare->loadedScans()[static_cast<size_t>(panel)].mesh;
                },
                60000)) {
            *why = "the download did not reach panel " + std::to_string(panel);
            return nullptr;
        }
    }
    return compare;
}

struct RefreshOutcome {
    std::vector<std::string> failures;
    QString storedPanel; // panel B with the record stored before it was picked
    bool loadingShown = false;
    QString loadingText;
    QString refreshedPanel; // after Update, with the record stored since
    QString refreshedStatus;
    QString buttonText;
};

void driveRefresh(ApplicationManager& app, RefreshOutcome& out, const std::string& email, const QString& first,
                  const QString& second)
{
    AppShellWindow* shell = app.shellWindow();
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back(why);
        shell->close();
    };
    std::string why;
    std::map<QString, std::string> ids;
    const QString firstName = QFileInfo(first).fileName();
    reports::ModelCompareWorkspace* compare = compareTwoStoredScans(
        app, email, first, second, &ids,
        [&](const std::map<QString, std::string>& stored, std::string* failure) {
            return storeSliceRecord(app.bus(), firstName, stored.at(firstName), 120.0, failure);
        },
        &why);
    if (!compare)
        return fail(why);
    waitUntil([&] { return !compare->isMeasuring() && compare->panelInfoLabel(1)->text().contains("CI 80.0"); }, 60000);
    out.storedPanel = compare->panelInfoLabel(1)->text();
    fendral::test::grabScreen(shell, QStringLiteral("model_compare_cloud_e2e_refresh_1_stored"));

    // The head-scan tools store new measurements of the B scan; Update brings them.
    if (!storeSliceRecord(app.bus(), firstName, ids.at(firstName), 127.5, &why))
        return fail(why);
    QTest::mouseClick(compare->refreshButton(), Qt::LeftButton);
    out.loadingShown = !compare->refreshButton()->isEnabled();
    out.loadingText = compare->refreshButton()->text();
    waitUntil([&] { return compare->refreshButton()->isEnabled(); }, 60000);
    waitUntil([&] { return compare->panelInfoLabel(1)->text().contains("CI 85.0"); }, 10000);
    settle(500);
    out.refreshedPanel = compare->panelInfoLabel(1)->text();
    out.buttonText = compare->refreshButton()->text();
    for (QLabel* status : compare->timelineStrip()->findChildren<QLabel*>("compareTimelineStatus")) {
        if (!status->parentWidget()->isHidden() &&
            status->parentWidget()->objectName() == QLatin1String("compareTimelineCard0"))
            out.refreshedStatus = status->text();
    }
    fendral::test::grabScreen(shell, QStringLiteral("model_compare_cloud_e2e_refresh_2_updated"));
    shell->close();
}

TEST(ModelCompareCloudEndToEnd, UpdateBringsTheComparedScansMeasurementsStoredSinceItWasPicked)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const fendral::test::TwoHeads heads = fendral::test::writeTwoHeads(files);
    ASSERT_FALSE(heads.first.isEmpty()) << "the heads could not be written";
    const std::string email = "model-compare-refresh-e2e@clinic.test";
    RefreshOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveRefresh(app, out, email, heads.first, heads.second); },
        out.failures));
    // The record stored with T1 is what its panel reads (CI 120/150), not the file measured
    // here (60/70 gives 85.7).
    EXPECT_TRUE(out.storedPanel.contains("CI 80.0")) << out.storedPanel.toStdString();
    EXPECT_TRUE(out.loadingShown) << "the button waits for the answer";
    EXPECT_EQ(out.loadingText, core::Lang::s("cloudmesh_yukleniyor"));
    EXPECT_TRUE(out.refreshedPanel.contains("CI 85.0")) << out.refreshedPanel.toStdString();
    EXPECT_EQ(out.buttonText, core::Lang::s("update"));
    EXPECT_TRUE(out.refreshedStatus.startsWith(
        core::Lang::counted("cmp_status_slices", 1).arg(core::Lang::s("cmp_src_cloud")).arg(1)))
        << out.refreshedStatus.toStdString();
}

} // namespace

namespace {

struct StoredPicturesOutcome {
    std::vector<std::string> failures;
    QStringList dialogFiles;
    QString text; // the clinician's PDF
    QStringList imageSizes; // "width x height" of every picture in it
    QString cloudFailure; // the progress dialog's text when it offered to retry; empty if never
    QStringList cutChoices; // A/B choices in the header whose text does not fit their box
    QString currentCard; // the current scan's timeline card status once the report is written
};

// Two stored scans are picked while neither has a measurement record; then the head-scan tools
// store one for the current scan, with its captured front view and a photograph added by hand.
// The comparison report, from the PDF button, fetches them before it is drawn. beforeReport
// runs just before the button is clicked; when the report offers to retry a download, Retry
// is clicked.
void driveStoredPictures(ApplicationManager& app, StoredPicturesOutcome& out, const std::string& email,
                         const QString& first, const QString& second, const QString& pdf,
                         const std::function<void()>& beforeReport = {})
{
    AppShellWindow* shell = app.shellWindow();
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back(why);
        shell->close();
    };
    std::string why;
    std::map<QString, std::string> ids;
    reports::ModelCompareWorkspace* compare = compareTwoStoredScans(app, email, first, second, &ids, {}, &why);
    if (!compare)
        return fail(why);
    const QString secondName = QFileInfo(second).fileName();
    if (!waitUntil(
            [&] {
                return !compare->isMeasuring() &&
                       compare->scanData().find(compare->loadedScans()[0].scanId)->cloudChecked;
            },
            60000))
        return fail("the stored scans were not measured");

    QImage front(57, 43, QImage::Format_RGB32);
    front.fill(QColor(200, 30, 40));
    QImage occiput(71, 53, QImage::Format_RGB32);
    occiput.fill(QColor(30, 40, 200));
    std::vector<bool> stored;
    core::CranialImagesUploadRequestedEvent record;
    record.meshFileName = secondName;
    record.meshUuid = QString::fromStdString(ids.at(secondName));
    record.images = {{QStringLiteral("front"), front}};
    record.manualImages = {{QStringLiteral("Occiput"), occiput}};
    record.onFinished = [&stored](bool ok) { stored.push_back(ok); };
    app.bus()->publish(record);
    if (!waitUntil([&] { return !stored.empty(); }, 60000) || !stored.front())
        return fail("the record of the current scan was not stored");
    settle(300);
    if (!compare->scanData().find(compare->loadedScans()[0].scanId)->photos.isEmpty() ||
        !compare->loadedScans()[0].storedViews.isEmpty())
        return fail("the stored pictures came before the report asked for them");
    for (QComboBox* choice : {compare->compareACombo(), compare->compareBCombo()}) {
        QStyleOptionComboBox option;
        option.initFrom(choice);
        const QRect text =
            choice->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, choice);
        if (QFontMetrics(choice->font()).horizontalAdvance(choice->currentText()) > text.width())
            out.cutChoices << choice->currentText();
    }

    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, shell, &out]() {
        auto* progress = shell->findChild<ui::CranialReportProgressDialog*>();
        if (progress && out.cloudFailure.isEmpty() && progress->retryButton()->isVisible()) {
            out.cloudFailure = progress->stateText();
            fendral::test::grabScreen(shell, QStringLiteral("model_compare_cloud_e2e_report_retry"));
            QTest::mouseClick(progress->retryButton(), Qt::LeftButton);
        }
        if (QWidget* check = fendral::test::shownTopLevel("cranialReportPreflightDialog", 0)) {
            poll->stop();
            poll->deleteLater();
            QTest::mouseClick(check->findChild<QPushButton*>("pfPrimary"), Qt::LeftButton);
        }
    });
    poll->start(100);
    fendral::test::answerPatientAndFile(shell, QStringLiteral("Ada Kaya"), pdf,
                                        QStringLiteral("model_compare_cloud_e2e_report"));
    if (beforeReport)
        beforeReport();
    QTest::mouseClick(compare->pdfReportButton(), Qt::LeftButton);
    ui::CranialReportProgressDialog* progress = fendral::test::finishedReportProgress(shell, 180000);
    if (!progress || !progress->isFinalState())
        return fail("the progress dialog did not reach its end");
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("model_compare_cloud_e2e_report_written"));
    out.dialogFiles = progress->stateText().split(QLatin1Char('\n')).mid(1);
    progress->closeButton()->click();
    settle(200);
    const int current = compare->series().indexOf(QString::fromStdString(ids.at(secondName)));
    for (QLabel* status : compare->timelineStrip()->findChildren<QLabel*>("compareTimelineStatus")) {
        if (status->isVisible() &&
            status->parentWidget()->objectName() == QStringLiteral("compareTimelineCard%1").arg(current))
            out.currentCard = status->text();
    }
    fendral::test::grabScreen(shell, QStringLiteral("model_compare_cloud_e2e_report_cards_%1")
                                         .arg(out.cloudFailure.isEmpty() ? "stored" : "retried"));
    out.text = fendral::test::commandOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    const QStringList listed = fendral::test::commandOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                   .mid(2);
    for (const QString& line : listed) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        if (columns.size() > 4)
            out.imageSizes << columns[3] + QStringLiteral("x") + columns[4];
    }
    shell->close();
}

TEST(ModelCompareCloudEndToEnd, TheReportFetchesThePicturesStoredWithAScanSinceItWasPicked)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const fendral::test::TwoHeads heads = fendral::test::writeTwoHeads(files);
    ASSERT_FALSE(heads.first.isEmpty()) << "the heads could not be written";
    const QString pdf = files.filePath(QStringLiteral("comparison.pdf"));
    const std::string email = "model-compare-cloud-report-e2e@clinic.test";
    StoredPicturesOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveStoredPictures(app, out, email, heads.first, heads.second, pdf); },
        out.failures));
    EXPECT_EQ(out.dialogFiles.size(), 2) << out.dialogFiles.join(", ").toStdString();
    // The stored photograph under its name, and both stored pictures drawn in the PDF.
    EXPECT_TRUE(out.text.contains("Occiput", Qt::CaseInsensitive)) << out.text.left(3000).toStdString();
    EXPECT_TRUE(out.imageSizes.contains("71x53")) << out.imageSizes.join(", ").toStdString();
    EXPECT_TRUE(out.imageSizes.contains("57x43")) << out.imageSizes.join(", ").toStdString();
    EXPECT_TRUE(out.cloudFailure.isEmpty()) << out.cloudFailure.toStdString();
    EXPECT_TRUE(out.cutChoices.isEmpty()) << out.cutChoices.join(" | ").toStdString();
    // Its card says the front view printed is the stored one, the others drawn here.
    EXPECT_TRUE(out.currentCard.endsWith(core::Lang::s("cmp_status_stored_views_rest_drawn")))
        << out.currentCard.toStdString();
}

// The backend is gone when the report asks for the stored pictures: the progress dialog says
// the download failed and offers to retry; Retry goes on with what the screen has (the failed
// answer said the record holds nothing it can read) and the report is written without them.
TEST(ModelCompareCloudEndToEnd, AFailedFetchOfTheStoredPicturesOffersRetryAndTheReportIsMadeWithoutThem)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const fendral::test::TwoHeads heads = fendral::test::writeTwoHeads(files);
    ASSERT_FALSE(heads.first.isEmpty()) << "the heads could not be written";
    const QString pdf = files.filePath(QStringLiteral("comparison.pdf"));
    const std::string email = "model-compare-cloud-report-failed-e2e@clinic.test";
    std::optional<fendral::test::LocalBackendProcess> backend;
    backend.emplace();
    std::string why;
    ASSERT_TRUE(
        fendral::test::startBackendForProgram(*backend, email, fendral::test::kTestPassword, "E2E Klinik", &why))
        << why;
    StoredPicturesOutcome out;
    fendral::test::runProgram([&](ApplicationManager& app) {
        driveStoredPictures(app, out, email, heads.first, heads.second, pdf, [&backend]() { backend.reset(); });
    });
    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    EXPECT_EQ(out.cloudFailure,
              core::Lang::s("cmp_progress_cloud_failed_for").arg(core::Lang::s("cmp_panel_current_scan")));
    EXPECT_EQ(out.dialogFiles.size(), 2) << out.dialogFiles.join(", ").toStdString();
    EXPECT_FALSE(out.imageSizes.contains("71x53")) << out.imageSizes.join(", ").toStdString();
    EXPECT_FALSE(out.imageSizes.isEmpty()) << "the views drawn here";
    EXPECT_TRUE(out.currentCard.endsWith(core::Lang::s("cmp_status_panel_views"))) << out.currentCard.toStdString();
}

} // namespace

namespace {

struct MixedSourcesOutcome {
    std::vector<std::string> failures;
    QString storedPanel; // the cloud scan's panel (B)
    QString localPanel; // the file's panel (A)
    QString localId;
    int storedRank = -1;
    int localRank = -1;
    bool written = false;
    QString text; // the clinician's comparison PDF
};

// The earlier visit is picked from the cloud, where the head-scan tools stored its slice at
// 30 mm (CI 80.0, CVAI 6.1); the current one is opened from a file on this computer and
// measured here. The comparison report is printed from the PDF button.
void driveMixedSources(ApplicationManager& app, MixedSourcesOutcome& out, const std::string& email,
                       const QString& earlier, const QString& current, const QString& pdf)
{
    AppShellWindow* shell = app.shellWindow();
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back(why);
        shell->close();
    };
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    const QString earlierName = QFileInfo(earlier).fileName();
    const std::map<QString, std::string> ids =
        storeScans(app.bus(), {{earlier, QDate::currentDate().addMonths(-1)}}, &why);
    if (!why.empty() || !storeSliceRecord(app.bus(), earlierName, ids.at(earlierName), 120.0, &why))
        return fail(why);
    reports::ModelCompareWorkspace* compare = fendral::test::openCompareScreen(shell, &why);
    if (!compare)
        return fail(why);
    // The head-scan tools aligned both scans and kept their alignments.
    if (!fendral::test::recordHeadAlignment(app.bus(), earlier, compare->patientId(), &why,
                                            QString::fromStdString(ids.at(earlierName))) ||
        !fendral::test::recordHeadAlignment(app.bus(), current, compare->patientId(), &why))
        return fail(why);
    int rows = 0;
    if (!pickFromCloudByClicks(compare, 1, earlierName, &rows))
        return fail("the cloud list did not offer the earlier scan");
    if (!fendral::test::loadByClick(compare, 0, current))
        return fail("the file button opened no file dialog");
    if (!waitUntil(
            [&] {
                return compare->loadedScanCount() == 2 && compare->loadedScans()[1].mesh && !compare->isMeasuring() &&
                       compare->panelInfoLabel(1)->text().contains("CI 80.0") &&
                       compare->panelInfoLabel(0)->text().contains("CVAI");
            },
            120000))
        return fail("the two scans were not measured: " + compare->panelInfoLabel(0)->text().toStdString() + " | " +
                    compare->panelInfoLabel(1)->text().toStdString());
    settle(300);
    fendral::test::grabScreen(shell, QStringLiteral("model_compare_cloud_e2e_mixed_1_panels"));
    out.localPanel = compare->panelInfoLabel(0)->text();
    out.storedPanel = compare->panelInfoLabel(1)->text();
    out.localId = compare->loadedScans()[0].scanId;
    if (const reports::compare::ScanDataEntry* data = compare->scanData().find(compare->loadedScans()[0].scanId))
        out.localRank = data->sliceRowsRank;
    if (const reports::compare::ScanDataEntry* data = compare->scanData().find(compare->loadedScans()[1].scanId))
        out.storedRank = data->sliceRowsRank;

    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll]() {
        if (QWidget* check = fendral::test::shownTopLevel("cranialReportPreflightDialog", 0)) {
            poll->stop();
            poll->deleteLater();
            QTest::mouseClick(check->findChild<QPushButton*>("pfPrimary"), Qt::LeftButton);
        }
    });
    poll->start(100);
    fendral::test::answerPatientAndFile(shell, QStringLiteral("Ada Kaya"), pdf,
                                        QStringLiteral("model_compare_cloud_e2e_mixed"));
    QTest::mouseClick(compare->pdfReportButton(), Qt::LeftButton);
    ui::CranialReportProgressDialog* progress = fendral::test::finishedReportProgress(shell, 180000);
    if (!progress || !progress->isFinalState())
        return fail("the progress dialog did not reach its end");
    out.written = progress->openFileButton()->isVisible();
    progress->closeButton()->click();
    settle(200);
    out.text = fendral::test::commandOutput(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    shell->close();
}

TEST(ModelCompareCloudEndToEnd, AStoredAndALocalScanArePrintedWithThePanelsNumbersAndEachNamesItsSource)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const fendral::test::TwoHeads heads = fendral::test::writeTwoHeads(files);
    ASSERT_FALSE(heads.first.isEmpty()) << "the heads could not be written";
    const QString pdf = files.filePath(QStringLiteral("mixed_comparison.pdf"));
    const std::string email = "model-compare-mixed-e2e@clinic.test";
    MixedSourcesOutcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { driveMixedSources(app, out, email, heads.first, heads.second, pdf); },
        out.failures));
    // One record per scan: the file's rows measured here, the stored scan's from its record.
    EXPECT_EQ(out.localId, QStringLiteral("local:") + heads.second) << "a local scan is named by its file";
    EXPECT_EQ(out.localRank, reports::compare::DataSourceRank::localCalculation);
    EXPECT_EQ(out.storedRank, reports::compare::DataSourceRank::cloud);
    ASSERT_TRUE(out.written);
    // The PDF prints the numbers the panels show, and says where each visit's came from.
    const double storedCi = shownIndex(out.storedPanel, QStringLiteral("CI"));
    const double localCi = shownIndex(out.localPanel, QStringLiteral("CI"));
    const double storedCvai = shownIndex(out.storedPanel, QStringLiteral("CVAI"));
    const double localCvai = shownIndex(out.localPanel, QStringLiteral("CVAI"));
    ASSERT_FALSE(std::isnan(storedCi) || std::isnan(localCi) || std::isnan(storedCvai) || std::isnan(localCvai))
        << out.storedPanel.toStdString() << " | " << out.localPanel.toStdString();
    EXPECT_DOUBLE_EQ(storedCi, 80.0);
    for (const double shown : {storedCi, localCi, storedCvai, localCvai})
        EXPECT_TRUE(out.text.contains(QString::number(shown, 'f', 1))) << shown << "\n"
                                                                       << out.text.left(3000).toStdString();
    EXPECT_TRUE(out.text.contains(QStringLiteral("measurements: cloud"))) << out.text.left(3000).toStdString();
    EXPECT_TRUE(out.text.contains(QStringLiteral("measurements: local calc")));
}

} // namespace

} // namespace model_compare_cloud_e2e
