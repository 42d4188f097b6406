// The welcome screen asks the update service for a check each time it is built; the service
// checks only while "check on launch" is on, and a newer published version shows as a notice
// with an Update now button. Pictures come from the X screen.
#include "services/PackageSignature.h"
#include "services/UpdateRelease.h"
#include "updater/TestSigning.h"
#include "core/i18n/Lang.h"
#include "services/QmlUpdateService.h"
#include "support/LocalBackendHarness.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlModules.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"
#include "ui/QuickItemSearch.h"

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace fendral;
using fendral::test::LocalBackendHarness;
using fendral::test::waitUntil;

namespace {

using fendral::test::findQuickItem;

// Runs the update service against a local backend: publish() puts a signed release there, then
// showWelcome() builds the screen whose loading starts the check. The service belongs to the
// shared bridge, so its backend, keys and language are set again before each test.
class WelcomeUpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        // The address used below exists only once the backend runs. A fatal failure here also
        // makes GoogleTest skip the test body.
        ASSERT_TRUE(backend_.start());
        updates_ = ui::QmlBridge::instance()->updateService();
        updates_->setBackend({backend_.baseUrl(), backend_.anonKey()});
        // The public half of the key pair whose secret half signs in publish(); the two must be
        // changed together.
        updates_->setTrustedKeys({fendral::test::testPublicKey()});
        ui::QmlBridge::instance()->settingsService()->setLanguage(QStringLiteral("en"));
        fendral::ui::registerQmlModules();
    }

    // A release of a 10-byte package signed by the key the service trusts, as a real one is.
    void publish(const QString& version, bool mandatory)
    {
        // No package with this digest is needed, since the tests never get as far as a download.
        // The digest and the size of 10 appear both in the signed text and in the row, and must
        // stay equal in both for the signature to fit.
        const QString digest = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
        const QString signature = fendral::test::signText(
            services::updates::canonicalPackageText(services::updates::currentPlatform().name, version, 10, digest),
            fendral::test::testSecretKey());
        // Only the Linux columns are filled, while the signed text names the platform the test
        // runs on, so the two agree on Linux. The last arg() call fills %3 to %5 in one pass.
        ASSERT_TRUE(backend_.execSql(
            QStringLiteral("INSERT INTO app_versions (id, version_number, is_mandatory, download_url_linux,"
                           " sha256_linux, size_linux, signature_linux, created_at) VALUES ('r1', '%1', %2,"
                           " '%3/p.tar.gz', '%4', 10, '%5', '2026-01-01T00:00:01Z')")
                .arg(version)
                .arg(mandatory ? 1 : 0)
                .arg(backend_.baseUrl(), digest, signature)));
    }

    // Builds the welcome screen the way the shell does and reports the check it started.
    std::unique_ptr<QQuickWidget> showWelcome(QString* reason)
    {
        // The spy must exist before the screen is loaded, because the check begins while the
        // screen is being built and a signal sent earlier would be lost.
        QSignalSpy finished(updates_, &services::QmlUpdateService::updateCheckFinished);
        auto view = std::make_unique<QQuickWidget>();
        view->setResizeMode(QQuickWidget::SizeRootObjectToView);
        view->resize(1100, 700);
        // The context has to be in place before setSource(), which evaluates the QML and its
        // bindings.
        fendral::ui::installQmlContext(view->engine());
        view->setSource(QUrl(QStringLiteral("qrc:/qml_ui/shell/WelcomeScreen.qml")));
        EXPECT_EQ(view->status(), QQuickWidget::Ready);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The helper returns a value, so it can use only non-fatal checks. If no signal arrives,
        // the reason is left empty and the caller's comparison fails too.
        EXPECT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 30000)) << "the screen started no check";
        *reason = finished.isEmpty() ? QString() : finished.first().at(1).toString();
        return view;
    }

    LocalBackendHarness backend_;
    services::QmlUpdateService* updates_ = nullptr;
};

} // namespace

TEST_F(WelcomeUpdateCheckTest, TheWelcomeScreenChecksAtLaunchOnlyWhenTheSettingSaysSo)
{
    // The release exists before either screen is built, so the first result can only come from the
    // setting and not from a lack of news.
    publish(QStringLiteral("1.6.0"), false);
    ui::QmlBridge::instance()->settingsService()->setUpdateCheckOnLaunch(false);
    QString reason;
    {
        // The inner scope destroys this screen before the second one is built, so only one screen
        // at a time reacts to the service.
        const std::unique_ptr<QQuickWidget> off = showWelcome(&reason);
        EXPECT_EQ(reason, QStringLiteral("disabled"));
        QQuickItem* banner = findQuickItem(off->rootObject(), QStringLiteral("updateAvailableBanner"));
        // The banner item exists even when there is nothing to show, so its visibility has to be
        // tested, not its presence.
        ASSERT_NE(banner, nullptr);
        EXPECT_FALSE(banner->isVisible());
    }

    ui::QmlBridge::instance()->settingsService()->setUpdateCheckOnLaunch(true);
    const std::unique_ptr<QQuickWidget> on = showWelcome(&reason);
    EXPECT_EQ(reason, QStringLiteral("available"));
    QQuickItem* banner = findQuickItem(on->rootObject(), QStringLiteral("updateAvailableBanner"));
    QQuickItem* text = findQuickItem(on->rootObject(), QStringLiteral("updateAvailableText"));
    QQuickItem* button = findQuickItem(on->rootObject(), QStringLiteral("updateNowButton"));
    ASSERT_TRUE(banner && text && button);
    EXPECT_TRUE(waitUntil([&] { return banner->isVisible(); }, 5000));
    EXPECT_EQ(text->property("text").toString(), core::Lang::s("welcome_update_available").arg("1.6.0"));
    const QImage shown = fendral::test::settledScreenPictureOf(on.get(), QStringLiteral("welcome_update_available"));
    // Picks a point halfway across the banner and 4 below its top, then scales it to picture
    // pixels. A banner 600 wide at (250, 100) gives (550, 104), or (1100, 208) at ratio 2. The
    // next line adds where the window lies in the picture.
    const QPointF corner = banner->mapToScene(QPointF(banner->width() / 2, 4)) * shown.devicePixelRatio();
    const QPoint at = fendral::test::deviceRectIn(shown, on.get()).topLeft() + corner.toPoint();
    ASSERT_TRUE(shown.rect().contains(at));
    // A distance under 20 allows for small rendering differences from #eff6ff.
    EXPECT_LT(fendral::test::pixelDistance(shown.pixel(at), qRgb(0xef, 0xf6, 0xff)), 20.0)
        << "the notice's light blue band is on the screen";

    // No update program sits beside the test: the click is refused with its reason.
    QSignalSpy errors(updates_, &services::QmlUpdateService::errorOccurred);
    // Unlike the picture lookup, the click takes logical coordinates, so no pixel ratio is
    // applied.
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(on.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }, 5000)) << "Update now started nothing";
    EXPECT_EQ(errors.first().at(0).toString(), core::Lang::s("dlg_update_updater_not_found"));
    QQuickItem* error = findQuickItem(on->rootObject(), QStringLiteral("updateErrorText"));
    ASSERT_NE(error, nullptr);
    // The signal can arrive before the QML shows the text, hence a wait and not a single look.
    EXPECT_TRUE(waitUntil([&] { return error->isVisible(); }, 5000));
    fendral::test::settledScreenPictureOf(on.get(), QStringLiteral("welcome_update_refused"));
}

TEST_F(WelcomeUpdateCheckTest, AMandatoryVersionSaysSo)
{
    publish(QStringLiteral("2.0.0"), true);
    // Set explicitly because the other test switches it off on the same shared service.
    ui::QmlBridge::instance()->settingsService()->setUpdateCheckOnLaunch(true);
    QString reason;
    const std::unique_ptr<QQuickWidget> view = showWelcome(&reason);
    // A mandatory release gives the same reason as an optional one; only the notice's text tells
    // them apart.
    EXPECT_EQ(reason, QStringLiteral("available"));
    QQuickItem* text = findQuickItem(view->rootObject(), QStringLiteral("updateAvailableText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), core::Lang::s("welcome_update_mandatory").arg("2.0.0"));
    fendral::test::settledScreenPictureOf(view.get(), QStringLiteral("welcome_update_mandatory"));
}
