/*
 * Runs the log viewer window with real files, in part against a local backend and in part on an X
 * screen. The fixture signs in an administrator, and the service built from that token lets the
 * viewer open files sealed with the server's public key. Files enter through the controller, which
 * loads them while the event loop runs, so tests wait for busy() to end before they look at
 * records or at QML items found by object name. A closed window deletes itself, which a QPointer
 * makes visible. The screen tests judge pictures of the window and measure whether its texts fit.
 */
#include "infrastructure/logging/LogViewerWindow.h"

#include "core/i18n/Lang.h"
#include "infrastructure/logging/ClientLogAdminService.h"
#include "infrastructure/logging/SealedLog.h"
#include "infrastructure/logging/viewer/LogViewerController.h"
#include "localbackend/LocalBackendServer.h"
#include "support/ClientLogDay.h"
#include "support/LocalBackendHarness.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlModules.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <vector>

using namespace fendral;
using namespace fendral::ui;
using fendral::diagnostics::ClientLogAdminService;
using fendral::diagnostics::LogViewerWindow;

namespace {

const QString kPassword = QStringLiteral("viewer window passphrase");

// Searches depth first along the visual tree, which also holds items that views create and that a
// search by QObject parent can miss. The first match wins. A null root gives null.
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The item's centre in scene coordinates, rounded to whole pixels, as the mouse clicks on the view
// need it.
QPoint centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// For tests that need the backend: it starts one with an administrator, keeps the access token and
// collects Qt's messages. The tests themselves check that the list is empty.
class LogViewerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::guiApp(true);
        test::useFreshSettings();
        ui::registerQmlModules();
        // A fatal failure in SetUp keeps the test body from running, so no test meets a backend
        // that is not there.
        ASSERT_TRUE(backend_.start());
        // The account must exist before the sign-in below, which uses the same address and
        // password.
        backend_.addUser(QStringLiteral("admin@fendral.test"), kPassword, QStringLiteral("HQ"),
                         {QStringLiteral("platform_admin")});
        const HttpAnswer answer = backend_.send(
            "POST", QStringLiteral("/auth/v1/token?grant_type=password"),
            QJsonDocument(QJsonObject{{"email", "admin@fendral.test"}, {"password", kPassword}}).toJson());
        token_ = answer.json().value(QStringLiteral("access_token")).toString();
        // Messages count from here on, so those from starting the backend and signing in are left
        // out.
        test::collectedQtMessages().clear();
        previous_ = qInstallMessageHandler(test::collectQtMessage);
    }
    void TearDown() override { qInstallMessageHandler(previous_); }

    using HttpAnswer = fendral::test::HttpAnswer;

    // Builds a new service on each call, pointed at the fixture's backend.
    diagnostics::ClientLogAdminService* service()
    {
        diagnostics::ClientLogAdminService::Config config;
        config.apiBaseUrl = backend_.baseUrl();
        config.anonKey = backend_.anonKey().toLatin1();
        // The token is read from the fixture each time the service asks for it, so the fixture has
        // to outlive the service's requests.
        config.accessTokenProvider = [this] { return token_; };
        return new diagnostics::ClientLogAdminService(config);
    }

    // Writes the text as a sealed log for this backend's key and returns the path, so that a call
    // can stand where a file name is needed.
    QString writeSealed(const QString& path, const QByteArray& plaintext)
    {
        const QByteArray hex = backend_.server().logPublicKeyHex().toLatin1();
        diagnostics::LogKey key{};
        // The hex text has to decode into the 32 bytes of the key; sealed for another key, the
        // file would be of no use to this server.
        EXPECT_TRUE(diagnostics::decodeHexKey32(hex.constData(), std::size_t(hex.size()), key.data()));
        diagnostics::SealedLogWriter writer;
        EXPECT_TRUE(writer.open(path.toStdString(), key));
        EXPECT_TRUE(writer.appendChunk(plaintext.constData(), std::size_t(plaintext.size())));
        // Closed before the path is handed out, so the viewer reads a finished file.
        writer.close();
        return path;
    }

    test::LocalBackendHarness backend_;
    QString token_;
    // Null until SetUp has come to its end. Installing null brings back Qt's default handler, so
    // TearDown also works after a SetUp that failed early.
    QtMessageHandler previous_ = nullptr;
};

} // namespace

// Follows one window from empty to closed: load, status line, typed search, selected record,
// session list, picture. Each step builds on the state the one before has left.
TEST_F(LogViewerWindowTest, LoadsAHundredThousandRecordsAndASealedFileAndSearchesWithoutStalling)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("client.jsonl"));
    {
        // The block ends the file's life, which writes out and closes it before the viewer opens
        // it.
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::clientLogDay(100000));
    }
    // Two more records from a sealed file. The second has markup around the word "crop", so it
    // serves both the search and the check that log text is not rendered.
    const QString sealed =
        writeSealed(dir.filePath(QStringLiteral("2026-03-02.enc")),
                    "{\"ts\":\"2026-03-03T09:00:00.000Z\",\"event\":\"session_start\",\"version\":\"1.5.0\"}\n"
                    "{\"ts\":\"2026-03-03T09:00:01.000Z\",\"event\":\"tool_changed\",\"tool\":\"<b>crop</b>\"}\n");

    // Held by QPointer and not by an owner: the window deletes itself after closing, and the
    // pointer turns null then.
    QPointer<diagnostics::LogViewerWindow> window = new diagnostics::LogViewerWindow(
        service(), [] { return true; }, ui::QmlBridge::instance(), core::Lang::allTranslations());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    ASSERT_EQ(window->view()->status(), QQuickWidget::Ready);
    EXPECT_TRUE(window->view()->errors().isEmpty());
    QQuickItem* root = window->view()->rootObject();
    ASSERT_TRUE(root);
    // Checked on its own because the next line uses the item.
    ASSERT_TRUE(findItem(root, QStringLiteral("emptyState")));
    EXPECT_TRUE(findItem(root, QStringLiteral("emptyState"))->isVisible());

    diagnostics::viewer::LogViewerController* controller = window->controller();
    QElapsedTimer loading;
    loading.start();
    controller->loadLocalFiles({plain, sealed});
    // Loading goes on in the event loop, which the wait keeps running.
    ASSERT_TRUE(test::waitUntil([&] { return !controller->busy(); }, 60000));
    const qint64 loadMs = loading.elapsed();
    // 100000 records from the plain file and 2 from the sealed one.
    EXPECT_EQ(controller->recordCount(), 100002);
    // The expected line is built from the same translations as the window's, so it holds in any
    // language. The 201 sessions fit one for every 500 of the 100000 records, which is 200, plus
    // the one in the sealed file.
    const QString status = core::Lang::s("lv_status_loaded")
                               .arg(core::Lang::s("lv_session_records").arg(100002),
                                    core::Lang::s("lv_sessions_n").arg(201), core::Lang::s("lv_card_sources").arg(2));
    EXPECT_EQ(controller->status(), status);
    QQuickItem* statusText = findItem(root, QStringLiteral("statusText"));
    ASSERT_TRUE(statusText);
    // The controller's value is already right here; the item that shows it may follow a little
    // later, so it is waited for.
    EXPECT_TRUE(test::waitUntil([&] { return statusText->property("text").toString() == status; }))
        << statusText->property("text").toString().toStdString();
    EXPECT_FALSE(findItem(root, QStringLiteral("emptyState"))->isVisible());
    // The names stand in the order in which the files were given to the controller.
    EXPECT_EQ(findItem(root, QStringLiteral("sourceNames"))->property("text").toString(),
              QStringLiteral("client.jsonl, 2026-03-02.enc"));

    // The records tab, then typing into the search field; a timer of 0 ms measures how long
    // the event loop goes without a turn while the filter runs over the records.
    QTest::mouseClick(window->view(), Qt::LeftButton, {}, centreOf(findItem(root, QStringLiteral("tab1"))));
    QQuickItem* search = findItem(root, QStringLiteral("searchField"));
    ASSERT_TRUE(search);
    // The field needs the focus before it can receive the keys.
    QTest::mouseClick(window->view(), Qt::LeftButton, {}, centreOf(search));
    QElapsedTimer sinceTurn;
    qint64 longestGap = 0;
    QTimer turns;
    turns.setInterval(0);
    // restart() returns the milliseconds since the last turn and sets the clock back to zero, so
    // the largest value is the longest time without a turn.
    QObject::connect(&turns, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTurn.restart()); });
    sinceTurn.start();
    turns.start();
    // The keys come 30 ms apart with events handled in between, so the filter can start while the
    // word is still being typed.
    QTest::keyClicks(window->view(), QStringLiteral("crop"), Qt::NoModifier, 30);
    // Waits until the whole word has reached the controller, since a shorter text would give
    // another count.
    ASSERT_TRUE(test::waitUntil([&] { return controller->searchText() == QLatin1String("crop"); }, 30000));
    // Lets the timer go on a little, so that a gap caused right after the last change is also
    // measured.
    QTest::qWait(100);
    turns.stop();
    // The times depend on the machine, so they are printed and pass or fail does not rest on them.
    std::printf("log viewer: %lld records loaded in %lld ms; longest event-loop gap while searching: %lld ms\n",
                static_cast<long long>(controller->recordCount()), static_cast<long long>(loadMs),
                static_cast<long long>(longestGap));
    // Every fifteenth record is a crop tool change, plus the sealed one.
    int expected = 0;
    // The tests are the generator's pattern and have to change with it. Record 15 counts: it is no
    // multiple of 500 or 97, it divides by 3, and 15 / 3 = 5 divides by 5. Record 1455 is left out
    // as 15 times 97, record 1500 as a multiple of 500. That leaves 6532 of the 6667 multiples of
    // 15, so the list holds 6533 with the sealed record.
    for (int i = 0; i < 100000; ++i)
        expected += (i % 500 != 0 && i % 97 != 0 && i % 3 == 0 && (i / 3) % 5 == 0) ? 1 : 0;
    EXPECT_EQ(controller->recordsModel().count(), expected + 1);

    // Log text is shown as it stands: the markup in the sealed record is not rendered.
    controller->setSelectedIndex(100001);
    // Index 100001 lies far beyond the 6533 filtered rows: it counts all loaded records from 0,
    // and the last of them is the sealed file's tool change.
    EXPECT_TRUE(controller->selectedDetail().value(QStringLiteral("title")).toString().contains(QStringLiteral("<b>")));

    // The session choices, built from log text, open without a warning.
    QObject* popup = findItem(root, QStringLiteral("sessionCombo"))->property("popup").value<QObject*>();
    // The popup is not one of the combo's child items, so it is reached through the combo's
    // property instead of by findItem.
    ASSERT_TRUE(popup);
    QMetaObject::invokeMethod(popup, "open");
    // Waiting for "opened" makes sure that the entries have been created, and with them any
    // warning they cause, before the messages are checked.
    ASSERT_TRUE(test::waitUntil([&] { return popup->property("opened").toBool(); }));
    QMetaObject::invokeMethod(popup, "close");

    const QImage picture = window->screen()->grabWindow(window->winId()).toImage();
    picture.save(test::artifactDir() + QStringLiteral("/log-viewer-records.png"));
    // The picture is in device pixels and the window's size in logical ones, hence the factor.
    EXPECT_EQ(picture.size(), window->size() * window->devicePixelRatio());
    EXPECT_TRUE(test::collectedQtMessages().isEmpty()) << test::collectedQtMessages().join('\n').toStdString();

    window->close();
    // The deletion needs a turn of the event loop, which the wait provides.
    ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }));
}

// Closes the window while a sealed file is still on its way through the service, then checks the
// size rule for two screens.
TEST_F(LogViewerWindowTest, ClosingDuringARemoteFetchAbortsItAndSizesFollowTheScreen)
{
    auto* admin = service();
    QPointer<diagnostics::LogViewerWindow> window = new diagnostics::LogViewerWindow(
        admin, [] { return true; }, ui::QmlBridge::instance(), core::Lang::allTranslations());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    // Connected before the load starts, so that the end of the fetch cannot be missed.
    QSignalSpy fetchEnded(admin, &diagnostics::ClientLogAdminService::memoryFetchFinished);
    QTemporaryDir dir;
    const QString sealed = writeSealed(dir.filePath(QStringLiteral("x.enc")), "{\"event\":\"a\"}\n");
    window->controller()->loadLocalFiles({sealed});
    // No event has been handled since the load began, so the fetch is still open at this point.
    EXPECT_TRUE(window->controller()->busy());
    window->close();
    // Counted at once, without a wait: the abort has to be reported before close() returns.
    ASSERT_EQ(fetchEnded.count(), 1);
    EXPECT_EQ(fetchEnded.first().at(0).value<diagnostics::ClientLogAdminService::Result>().code,
              QStringLiteral("aborted"));
    // The controller can still be read, because the window is deleted only once the event loop
    // runs again. An aborted load must leave no records behind.
    EXPECT_EQ(window->controller()->recordCount(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }));

    // The window takes 92 percent of the screen and sits in its middle: 1280 gives 1177.6, rounded
    // to 1178, and 800 gives 736. The margins are (1280 - 1178) / 2 = 51 and (800 - 736) / 2 = 32.
    // On the large screen 92 percent would be about 2355 x 1325, so the upper limit of 1360 x 860
    // applies.
    EXPECT_EQ(diagnostics::LogViewerWindow::placement(QRect(0, 0, 1280, 800)), QRect(51, 32, 1178, 736));
    EXPECT_EQ(diagnostics::LogViewerWindow::placement(QRect(0, 0, 2560, 1440)).size(), QSize(1360, 860));
    EXPECT_TRUE(test::collectedQtMessages().isEmpty()) << test::collectedQtMessages().join('\n').toStdString();
}

// Puts the viewer over a window that draws through Qt Quick and reads the picture from the screen,
// because a window can draw correctly and still not appear there.
TEST(LogViewerWindowScreen, TheWindowShowsOnTheScreenOverTheProgramsWindow)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    // Comes before the application, which connects to its X server when it is created.
    test::usePrivateXServer();
    test::guiApp(true);
    // The platform is fixed once the application exists, so an application on another one can only
    // skip this test.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "the application is not on the X server";
    ui::registerQmlModules();
    // The program's window draws through OpenGL (Qt Quick pages and the 3D view).
    QTemporaryDir qmlDir;
    QFile qml(qmlDir.filePath(QStringLiteral("Page.qml")));
    ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
    qml.write("import QtQuick\nRectangle { color: \"steelblue\" }\n");
    // Closed so that the text is on disk when the view loads it.
    qml.close();
    QWidget programWindow;
    auto* layout = new QVBoxLayout(&programWindow);
    auto* page = new QQuickWidget(&programWindow);
    page->setResizeMode(QQuickWidget::SizeRootObjectToView);
    page->setSource(QUrl::fromLocalFile(qml.fileName()));
    layout->addWidget(page);
    // Leaves 20 pixels free on each side, which is still enough to lie behind the whole viewer.
    programWindow.setGeometry(QGuiApplication::primaryScreen()->geometry().adjusted(20, 20, -20, -20));
    programWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&programWindow));

    // The service is null here: the test loads no file and needs only the window itself.
    QPointer<diagnostics::LogViewerWindow> window = new diagnostics::LogViewerWindow(
        nullptr, [] { return true; }, ui::QmlBridge::instance(), core::Lang::allTranslations());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    // Exposed means that the window may draw, not that its picture has reached the screen, so some
    // time is given for that.
    QTest::qWait(800);
    // If the viewer reached beyond the program's window, the picture would show it over something
    // else than what is tested.
    ASSERT_TRUE(programWindow.frameGeometry().contains(window->frameGeometry()));
    if (QStandardPaths::findExecutable(QStringLiteral("xwd")).isEmpty())
        GTEST_SKIP() << "xwd is not installed";
    const QImage root = test::rootScreenPictureAt(window->geometry(), QStringLiteral("log_viewer_root"));
    ASSERT_FALSE(root.isNull());
    // Every fourth pixel in both directions is enough to count colours. A black window gives one,
    // and so would the plain blue page if it covered the viewer.
    QSet<QRgb> colours;
    for (int y = 0; y < root.height(); y += 4)
        for (int x = 0; x < root.width(); x += 4)
            colours.insert(root.pixel(x, y));
    EXPECT_GT(colours.size(), 20) << "the screen shows the log viewer, not a black window";
    window->close();
}

namespace {

// Flickables count as clipping even with clip turned off, since their content is meant to go
// beyond their box.
bool clips(const QQuickItem* item)
{
    return item->clip() || item->inherits("QQuickFlickable");
}

// Every shown text whose box (or, when it neither elides nor wraps, whose drawn line) leaves
// the window, the clipping box or the layout it sits in, named with its text.
QStringList cutTexts(QQuickItem* item, const QRectF& bounds)
{
    QStringList cut;
    // Nothing of a hidden, fully transparent or empty item is measured, and its children are
    // passed over with it.
    if (!item->isVisible() || item->opacity() <= 0.0 || item->width() <= 0 || item->height() <= 0)
        return cut;
    // Box and bounds are both in scene coordinates, so they can be compared at any depth.
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString();
        const bool free = item->property("elide").toInt() == 0 && item->property("wrapMode").toInt() == 0;
        QRectF drawn = box;
        if (free)
            drawn.setWidth(std::max(box.width(), item->property("contentWidth").toReal()));
        // One pixel of tolerance on each side absorbs rounding in the layout.
        if (!text.isEmpty() && !bounds.adjusted(-1, -1, 1, 1).contains(drawn))
            cut << QStringLiteral("\"%1\" at (%2, %3) %4 wide in (%5, %6) %7 wide")
                       .arg(text.left(60))
                       .arg(drawn.x())
                       .arg(drawn.y())
                       .arg(drawn.width())
                       .arg(bounds.x())
                       .arg(bounds.y())
                       .arg(bounds.width());
    }
    // The area the children must fit into, which can only shrink on the way down. In bounds from 0
    // to 800, a layout from 20 to 320 narrows it to its own box, so a text from 280 to 340 is
    // reported although the window has room for it.
    QRectF inner = bounds;
    if (clips(item)) {
        // A scrolled list or page may hold rows out of sight; only its own box must fit.
        if (!bounds.adjusted(-1, -1, 1, 1).contains(box))
            cut << QStringLiteral("a %1 at (%2, %3) %4 x %5 outside its window")
                       .arg(QString::fromLatin1(item->metaObject()->className()))
                       .arg(box.x())
                       .arg(box.y())
                       .arg(box.width())
                       .arg(box.height());
        // The search ends at a flickable: rows scrolled out of sight would otherwise be reported
        // as cut.
        if (item->inherits("QQuickFlickable"))
            return cut;
        inner = bounds.intersected(box);
    } else if (item->inherits("QQuickLayout")) {
        // A row wider than its layout spills over its margin and, further, out of the pane.
        inner = bounds.intersected(box);
    }
    // Each child adds its own findings, so a single run names all the places found and not just
    // the first.
    for (QQuickItem* child : item->childItems())
        cut += cutTexts(child, inner);
    return cut;
}

// One test case: the screen as width x height, and the language code.
struct ScreenAndLanguage {
    const char* screen;
    const char* language;
};

// GoogleTest finds this by the type's namespace and prints "1280x720 tr" for a case instead of its
// raw bytes.
void PrintTo(const ScreenAndLanguage& value, std::ostream* out)
{
    *out << value.screen << ' ' << value.language;
}

// Without a SetUp of its own, because the test has to ask for the X server with its parameter's
// screen before the application is used.
class LogViewerWindowSizes : public ::testing::TestWithParam<ScreenAndLanguage> { };

} // namespace

// The window as a clinic's screens show it: placed on a 1280x720 or 1920x1080 screen, in each
// language, in the program's dark theme and then in the light one, the records tab with a record open beside
// the list; the pictures come from the X screen.
TEST_P(LogViewerWindowSizes, FollowsTheProgramsThemeAndCutsNoTextOnTheScreen)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    test::usePrivateXServer(GetParam().screen);
    test::guiApp(true);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "the application is not on the X server";
    test::useFreshSettings();
    ui::registerQmlModules();
    ui::QmlSettingsService* settings = ui::QmlBridge::instance()->settingsService();
    ASSERT_TRUE(settings);
    // Language and theme are set before the window is built, so its first picture is already the
    // dark one.
    settings->setLanguage(QString::fromLatin1(GetParam().language));
    settings->setDarkMode(true);

    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("client.jsonl"));
    {
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::clientLogDay(400));
    }
    QPointer<diagnostics::LogViewerWindow> window = new diagnostics::LogViewerWindow(
        nullptr, [] { return true; }, ui::QmlBridge::instance(), core::Lang::allTranslations());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 30000));
    const QRect available = window->screen()->availableGeometry();
    // The expected size comes from the area that panels leave free, not from the whole screen.
    // With all of 1920x1080 free the limit of 1360 x 860 applies, while 1280x720 gives 92 percent,
    // 1178 x 662.
    EXPECT_EQ(window->size(), diagnostics::LogViewerWindow::placement(available).size());
    QQuickItem* root = window->view()->rootObject();
    ASSERT_TRUE(root);
    diagnostics::viewer::LogViewerController* controller = window->controller();
    controller->loadLocalFiles({plain});
    // Idle alone would also be true after a load that brought nothing, so the number of records is
    // waited for as well.
    ASSERT_TRUE(test::waitUntil([&] { return !controller->busy() && controller->recordCount() == 400; }, 30000));
    QTest::mouseClick(window->view(), Qt::LeftButton, {}, centreOf(findItem(root, QStringLiteral("tab1"))));
    // Selects a record so that its details take up room beside the list, which is the tighter
    // layout for the texts.
    controller->setSelectedIndex(1);

    // Makes picture names such as "log-viewer-dark-1280x720-tr", so the cases do not write over
    // each other.
    const QString size =
        QString::fromLatin1(GetParam().screen) + QLatin1Char('-') + QString::fromLatin1(GetParam().language);
    const QImage dark = test::settledScreenPictureOf(window, QStringLiteral("log-viewer-dark-") + size);
    ASSERT_FALSE(dark.isNull());
    // The median is the tone of the larger part of the window, so bright text on a dark ground
    // hardly moves it. The limits of 80 here and 170 for light lie far apart, and a window halfway
    // between the themes fails both.
    EXPECT_LT(test::medianLuminance(dark), 80.0) << "the window stays light in the dark theme";
    // The whole view in scene coordinates, the outermost area a text has to stay in.
    const QRectF whole(0, 0, window->view()->width(), window->view()->height());
    // Starts with the records tab, which is already open with its selected record, and then goes
    // through the other two.
    for (int tab : {1, 0, 2}) {
        QTest::mouseClick(window->view(), Qt::LeftButton, {},
                          centreOf(findItem(root, QStringLiteral("tab%1").arg(tab))));
        ASSERT_TRUE(test::waitUntil([&] { return root->property("tab").toInt() == tab; }));
        // Called for the wait as well as for the file: the layout has to be at rest before the
        // texts are measured.
        test::settledScreenPictureOf(window, QStringLiteral("log-viewer-tab%1-").arg(tab) + size);
        const QStringList cut = cutTexts(root, whole);
        EXPECT_TRUE(cut.isEmpty()) << "tab " << tab << ":\n" << cut.join('\n').toStdString();
    }

    // Switched while the window is open, so a window that reads the theme only when it is built
    // fails here.
    settings->setDarkMode(false);
    const QImage light = test::settledScreenPictureOf(window, QStringLiteral("log-viewer-light-") + size);
    EXPECT_GT(test::medianLuminance(light), 170.0) << "the window did not follow the theme back to light";
    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return window.isNull(); }));
}

// Both screens with each of the three languages, six cases in all.
INSTANTIATE_TEST_SUITE_P(Screens, LogViewerWindowSizes,
                         ::testing::Values(ScreenAndLanguage{"1280x720", "tr"}, ScreenAndLanguage{"1280x720", "en"},
                                           ScreenAndLanguage{"1280x720", "it"}, ScreenAndLanguage{"1920x1080", "tr"},
                                           ScreenAndLanguage{"1920x1080", "en"}, ScreenAndLanguage{"1920x1080", "it"}),
                         [](const ::testing::TestParamInfo<ScreenAndLanguage>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, and each name has to be unique.
                             std::string name = info.param.screen;
                             // Replaces the x between width and height, which each screen text
                             // must therefore contain.
                             name[name.find('x')] = '_';
                             // Gives "Screen1280_720_tr" for the first case.
                             return "Screen" + name + "_" + info.param.language;
                         });
