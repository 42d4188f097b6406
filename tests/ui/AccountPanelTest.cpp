// The settings dialog's account panel shows the signed-in user's e-mail, clinic and roles from
// the patient registry, and offers the clinic's administration pages on the web only to those
// who manage the clinic. Clicks are real; pictures come from the X screen.
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "services/QmlUpdateService.h"
#include "services/ServiceEvents.h"
#include "services/User.h"
#include "services/UserManager.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlModules.h"
#include "ui/QmlPatientRegistry.h"
#include "ui/QmlSettingsService.h"
#include "ui/QuickItemSearch.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace fendral;
using fendral::test::findQuickItem;
using fendral::test::waitUntil;

namespace {

// Where the desktop would have opened an address.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, so a test can check both the address and how many were opened.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, so it has to stay a slot called "open" that takes a
    // QUrl.
    void open(const QUrl& url) { opened << url; }
};

// Gives the dialog a parent of the same size as the test window. The alias lets the C++ side fetch
// the dialog through the root object's "dialog" property.
const char* const kHost = R"(
    import QtQuick
    import "qrc:/qml_ui/dialogs"
    Item {
        width: 1100
        height: 760
        property alias dialog: dialog
        SettingsDialog { id: dialog }
    }
)";

class AccountPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry takes its server once, when it is first made: an https clinic server,
        // so that the administration pages have an address.
        qputenv("FENDRAL_BACKEND_URL", "https://klinik.example.test");
        // Both variables have to be set before QmlPatientRegistry::instance() is first called
        // below; a later change would not reach the registry.
        qputenv("FENDRAL_BACKEND_ANON_KEY", "anon");
        // Has to come before guiApp(), because Qt connects to the display when the application
        // object is made.
        fendral::test::usePrivateXServer();
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        ui::QmlBridge::instance()->settingsService()->setLanguage(QStringLiteral("en"));
        registry_ = ui::QmlPatientRegistry::instance();
        // The registry outlives the fixture but is handed a pointer to a fixture member, so
        // TearDown has to take it back.
        registry_->setSession(&users_);
        // Both schemes are caught: a plain http address that got through would be counted here and
        // not reach a real browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser_, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser_, "open");
    }

    void TearDown() override
    {
        // The handlers point to browser_, which is destroyed with the fixture.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        registry_->setSession(nullptr);
    }

    // The event travels over bus_ to users_, and the registry then rereads the session from there.
    // Token and tenant are derived from the id, so "u-2" belongs to "tenant-u-2".
    void signIn(const std::string& id, const std::string& email, const std::string& clinic,
                std::vector<std::string> roles)
    {
        bus_.publish(services::UserLoggedInEvent{
            std::make_shared<services::User>(id, email, "token-" + id, "tenant-" + id, clinic, std::move(roles))});
        registry_->refreshSession(); // as the shell does on every sign-in
    }

    // The dialog as the shell shows it, its Account entry clicked.
    QQuickItem* showAccountPanel()
    {
        // The host is written to a file because the widget loads its QML from a URL; dir_ removes
        // the file at the end of the test.
        QFile file(dir_.filePath(QStringLiteral("Host.qml")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kHost);
        file.close();
        view_ = std::make_unique<QQuickWidget>();
        view_->setResizeMode(QQuickWidget::SizeRootObjectToView);
        view_->resize(1100, 760);
        // Has to precede setSource(), since bindings look up context names while the QML is being
        // loaded.
        ui::installQmlContext(view_->engine());
        view_->setSource(QUrl::fromLocalFile(file.fileName()));
        EXPECT_EQ(view_->status(), QQuickWidget::Ready);
        view_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
        auto* dialog = view_->rootObject()->property("dialog").value<QQuickItem*>();
        // "open" is a method of the dialog known only at run time, hence the call by name.
        QMetaObject::invokeMethod(dialog, "open");
        QQuickItem* account = item("settingsRailEntry5");
        EXPECT_NE(account, nullptr);
        if (account) {
            // An item can exist before it is laid out. Clicking one with no width would send the
            // click to a meaningless point.
            EXPECT_TRUE(waitUntil([account] { return account->isVisible() && account->width() > 0; }, 30000));
            click(account); // the rail's Account entry
            // The rail entry and the panel share the index 5, so the panel value shows that the
            // click arrived.
            EXPECT_TRUE(waitUntil([dialog] { return dialog->property("panel").toInt() == 5; }, 5000));
        }
        return dialog;
    }

    // Usable only after showAccountPanel(), because view_ is null until then.
    QQuickItem* item(const char* name) const
    {
        return findQuickItem(view_->rootObject(), QString::fromLatin1(name));
    }

    void click(QQuickItem* target)
    {
        // The root object is resized to fill the widget, so scene coordinates can be used as
        // widget coordinates for the click.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    }

    // Share of the item's pixels on the screen that differ from the panel behind it.
    double shownShare(const QImage& picture, QQuickItem* target) const
    {
        const QPoint origin = fendral::test::deviceRectIn(picture, view_.get()).topLeft();
        const qreal ratio = picture.devicePixelRatio();
        const QRectF scene = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
        // Scene units are scaled to the picture's pixels. With a ratio of 2, an item at (100, 50)
        // measuring 80 by 20 covers 160 by 40 pixels, starting 200 right of and 100 below the
        // widget's corner in the picture.
        const QRect box(origin + (scene.topLeft() * ratio).toPoint(), (scene.size() * ratio).toSize());
        return fendral::test::shareUnlikeBackground(picture, box, box.right() + 40);
    }

    // Declared before users_, which takes its address: members are built in this order and
    // destroyed in reverse, so the bus outlives the manager.
    core::EventBus bus_;
    services::UserManager users_{&bus_};
    ui::QmlPatientRegistry* registry_ = nullptr;
    BrowserStandIn browser_;
    QTemporaryDir dir_;
    // Declared last and so destroyed first, while the objects that the dialog may still use are
    // alive.
    std::unique_ptr<QQuickWidget> view_;
};

} // namespace

TEST_F(AccountPanelTest, TheOwnerSeesTheClinicAndOpensItsAdministrationPages)
{
    // The address is the server from SetUp with "/yonetim" added. Without it the button would have
    // nothing to open, so the test stops here if it is wrong.
    ASSERT_EQ(registry_->webPanelUrl(), QStringLiteral("https://klinik.example.test/yonetim"));
    signIn("u-1", "ayse@klinik.test", "Kuzey Klinik", {"hekim", "sahip"});
    showAccountPanel();

    QQuickItem* email = item("accountEmailText");
    QQuickItem* clinic = item("accountClinicText");
    QQuickItem* roles = item("accountRolesText");
    QQuickItem* button = item("clinicWebPanelButton");
    // A missing item has to end the test, because the pointers are used directly below.
    ASSERT_TRUE(email && clinic && roles && button);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->width() > 0; }, 30000));
    EXPECT_EQ(email->property("text").toString(), QStringLiteral("ayse@klinik.test"));
    EXPECT_EQ(clinic->property("text").toString(), QStringLiteral("Kuzey Klinik"));
    // Roles are joined with a comma and a space, in the order in which they were given at sign-in.
    EXPECT_EQ(roles->property("text").toString(), core::Lang::s("settings_account_roles").arg("hekim, sahip"));
    QQuickItem* version = item("settingsVersion");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->property("text").toString(),
              core::Lang::s("settings_version").arg(services::QmlUpdateService::currentVersion()));

    // The checks above show only that the items hold the right text. The picture shows that it is
    // really painted.
    const QImage shown = fendral::test::settledScreenPictureOf(view_.get(), QStringLiteral("account_panel_owner"));
    EXPECT_GT(shownShare(shown, email), 0.02) << "the e-mail is drawn on the screen";
    EXPECT_GT(shownShare(shown, button), 0.05) << "the administration button is drawn on the screen";

    click(button);
    ASSERT_TRUE(waitUntil([&] { return !browser_.opened.isEmpty(); }, 5000)) << "the click opened nothing";
    EXPECT_EQ(browser_.opened, QList<QUrl>{QUrl(QStringLiteral("https://klinik.example.test/yonetim"))});

    // Only https addresses leave the program.
    QMetaObject::invokeMethod(registry_, "openUrl", Q_ARG(QString, QStringLiteral("http://klinik.example.test/x")));
    QMetaObject::invokeMethod(registry_, "openUrl", Q_ARG(QString, QStringLiteral("file:///etc/passwd")));
    // Lets an opening that was merely queued arrive before the count; it must still be 1, from the
    // button's click.
    QCoreApplication::processEvents();
    EXPECT_EQ(browser_.opened.size(), 1);
}

// The next user sees only their own facts; a role spelled with a capital letter does not
// manage the clinic.
TEST_F(AccountPanelTest, AnotherUserSeesNothingOfTheFirstAndNoAdministrationWithoutTheRole)
{
    signIn("u-1", "ayse@klinik.test", "Kuzey Klinik", {"sahip"});
    showAccountPanel();
    QQuickItem* button = item("clinicWebPanelButton");
    QQuickItem* email = item("accountEmailText");
    ASSERT_TRUE(button && email);
    // The button has to be visible for the first user, or its absence for the second would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return button->isVisible(); }, 30000));

    // The dialog stays open during the change of user, so the same items have to follow the new
    // session by themselves.
    bus_.publish(services::LogoutRequestedEvent{});
    registry_->refreshSession();
    // The role differs from the first user's "sahip" only in its capital letter, which is enough
    // to lose the administration button.
    signIn("u-2", "mehmet@guney.test", "Güney Klinik", {"Sahip", "hekim"});
    EXPECT_FALSE(registry_->canManageClinic());
    ASSERT_TRUE(waitUntil([&] { return !button->isVisible(); }, 5000)) << "the role check is case-sensitive";
    EXPECT_EQ(email->property("text").toString(), QStringLiteral("mehmet@guney.test"));
    EXPECT_EQ(item("accountClinicText")->property("text").toString(), QString::fromUtf8("Güney Klinik"));
    EXPECT_EQ(registry_->userId(), QStringLiteral("u-2"));
    EXPECT_EQ(registry_->tenantId(), QStringLiteral("tenant-u-2"));
    fendral::test::settledScreenPictureOf(view_.get(), QStringLiteral("account_panel_second_user"));
    EXPECT_TRUE(browser_.opened.isEmpty());
}

#include "AccountPanelTest.moc"
