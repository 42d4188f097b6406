/*
 * Drives the QML settings dialog through object names, properties and invokable functions, and
 * checks the effect in QmlSettingsService, in QSettings and in the dialog itself. The fixture
 * prepares a fresh store, installs the QML context on a new engine and compiles a small host item
 * around the dialog. Tests use that host without a window, or place it in a real QQuickWindow
 * where focus, keys or clicks matter. Qt messages printed meanwhile are collected, and a fixture
 * test fails in TearDown if there are any, so a QML warning counts as an error.
 */
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlModules.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

#include <functional>
#include <memory>

using namespace fendral;
using namespace fendral::ui;

namespace {

// Held by reference rather than copied, so that SetUp clears and TearDown inspects the shared list
// itself.
QStringList& g_dialogMessages = fendral::test::collectedQtMessages();

// Stands in for the 3D view the workspace chrome puts in its context.
class FakeView : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible MEMBER visible CONSTANT)
    Q_PROPERTY(int width MEMBER width CONSTANT)
    Q_PROPERTY(int height MEMBER height CONSTANT)
public:
    // The properties are CONSTANT and have no change signal. QML is therefore not told when a test
    // assigns a new width; the value is seen at the next read.
    bool visible = true;
    int width = 800;
    int height = 600;
};

// The alias lets C++ reach the dialog as the host's "dialog" property, and the theme properties
// mirror the Colors and Theme values so that a test can read them from the host. The size equals
// that of the window in showInWindow, and the fixed click positions in the Escape test depend on
// it.
const char* const kHost = R"(
    import QtQuick
    import FendralTheme
    import "qrc:/qml_ui/dialogs"
    Item {
        width: 1100
        height: 760
        property alias dialog: dialog
        property bool themeDark: Colors.darkMode
        property string themeAccent: Colors.accentName
        property string themeDensity: Theme.density
        SettingsDialog { id: dialog }
    }
)";

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        // The language a fresh profile gets; the cases below run in Turkish and so change
        // nothing by choosing it.
        qputenv("FENDRAL_DEFAULT_LANGUAGE", "tr");
        engine = std::make_unique<QQmlEngine>();
        fendral::ui::installQmlContext(engine.get());
        bridge = QmlBridge::instance();
        settings = bridge->settingsService();
        settings->setLanguage("tr");
        // Set before a host is created, so the dialog's bindings find the fixture titles at their
        // first evaluation. Only the "tr" table is replaced; the other languages keep the texts
        // the bridge supplies.
        engine->rootContext()->setContextProperty("translationsData", withFixtureTexts(bridge->translations()));
        g_dialogMessages.clear();
        // Installed as the last step, after the list is cleared, so that messages from the setup
        // itself do not fail the test.
        previous = qInstallMessageHandler(fendral::test::collectQtMessage);
    }

    void TearDown() override
    {
        // Hosts held as locals in a test body are already destroyed here, so messages from their
        // destruction are part of the check. hostObject and window are members and go later, after
        // the earlier handler is back.
        qInstallMessageHandler(previous);
        EXPECT_TRUE(g_dialogMessages.isEmpty()) << g_dialogMessages.join("\n").toStdString();
    }

    // Turkish titles the search cases rely on, and no others, so that the cases do not depend
    // on the wording of the shipped table.
    static QVariantMap withFixtureTexts(QVariantMap table)
    {
        QVariantMap tr;
        tr.insert("settings_light_intensity", QString::fromUtf8("Işık yoğunluğu"));
        tr.insert("settings_clinic_name", QStringLiteral("Klinik adı"));
        tr.insert("settings_nav_cube", QStringLiteral("Gezinme küpü"));
        table.insert("tr", tr);
        return table;
    }

    // Compiles kHost from memory; the URL serves as its base address and its name in messages. A
    // null context means the engine's root context. The caller owns the result. If the source does
    // not compile, the test fails with the component's error text and null is returned.
    std::unique_ptr<QObject> create(QQmlContext* context = nullptr)
    {
        QQmlComponent component(engine.get());
        component.setData(kHost, QUrl("qrc:/test/Host.qml"));
        std::unique_ptr<QObject> host(component.create(context));
        EXPECT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        return host;
    }

    // The dialog shown in a window of its own, so that focus and keys work.
    QQuickItem* showInWindow()
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(1100, 760);
        hostObject = create();
        auto* root = qobject_cast<QQuickItem*>(hostObject.get());
        // This sets the visual parent only. Ownership stays with hostObject, so the window does
        // not delete the item.
        root->setParentItem(window->contentItem());
        window->show();
        window->requestActivate();
        // Exposure is reported through the event loop, so it has to be waited for before a test
        // sends keys or clicks.
        fendral::test::waitUntil([this] { return window->isExposed(); }, 30000);
        return dialogOf(hostObject.get());
    }

    static QQuickItem* dialogOf(QObject* host) { return host->property("dialog").value<QQuickItem*>(); }

    // Repeater delegates are visual children only, so the search follows both trees.
    static QObject* findIn(QObject* root, const QString& name)
    {
        // The search is depth first: the object itself, then its QObject children, then its visual
        // child items. An item that hangs in both trees may be visited twice, which costs time but
        // does not change the first match.
        if (root->objectName() == name)
            return root;
        QObjectList next = root->children();
        if (auto* item = qobject_cast<QQuickItem*>(root)) {
            for (QQuickItem* child : item->childItems())
                next.append(child);
        }
        for (QObject* child : next) {
            if (QObject* found = findIn(child, name))
                return found;
        }
        return nullptr;
    }

    // A miss fails the test with the name that was sought and still returns null. Where absence is
    // the expected result, the tests call findIn directly.
    static QObject* find(QObject* root, const char* name)
    {
        QObject* found = findIn(root, QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Functions declared in QML take and return QVariant as far as the meta-object system is
    // concerned, so argument and result are wrapped that way. An invalid QVariant, the default,
    // means a call without argument. A method name that does not exist makes invokeMethod print a
    // warning, which the check in TearDown then reports.
    static QVariant call(QObject* object, const char* method, const QVariant& arg = QVariant())
    {
        QVariant result;
        if (arg.isValid())
            QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, arg));
        else
            QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result));
        return result;
    }

    // Keeps the order of the dialog's own list, so comparing with a QStringList checks the order
    // as well as the ids.
    static QStringList changedIds(QObject* dialog)
    {
        QStringList ids;
        for (const QVariant& row : dialog->property("changedRows").toList())
            ids << row.toMap().value("id").toString();
        return ids;
    }

    // Flattens headers and hits into one list: a header becomes "#" and its panel number, a hit
    // its row id. {"#1", "lightIntensity"} thus states the group, the hit and their order in one
    // comparison.
    static QStringList resultIds(QObject* dialog)
    {
        QStringList ids;
        for (const QVariant& entry : dialog->property("searchResults").toList()) {
            const QVariantMap map = entry.toMap();
            ids << (map.value("header").toBool() ? "#" + map.value("panel").toString()
                                                 : map.value("row").toMap().value("id").toString());
        }
        return ids;
    }

    QmlBridge* bridge = nullptr;
    QmlSettingsService* settings = nullptr;
    // Members are destroyed in reverse order of declaration: the host first, then the window it is
    // shown in, then the engine that created it. Changing the order of these three would break
    // that.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QObject> hostObject;
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST_F(SettingsDialogTest, EveryPanelLoadsWithoutWarnings)
{
    auto host = create();
    ASSERT_NE(host, nullptr);
    QQuickItem* dialog = dialogOf(host.get());
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "open");
    EXPECT_TRUE(dialog->isVisible());
    QObject* loader = find(dialog, "settingsPanelLoader");
    // Rows expected to have a preview, by panel. value(panel) gives an empty list for a panel
    // without an entry, so the inner loop runs for panels 0 and 1 only.
    const QMap<int, QStringList> previewRows = {{0, {"uiScale", "reduceMotion"}}, {1, {"warmth"}}};
    for (int panel = 0; panel < 8; ++panel) {
        dialog->setProperty("panel", panel);
        // Lets pending events run after the panel change, before the loader's item is examined.
        QCoreApplication::processEvents();
        EXPECT_NE(loader->property("item").value<QObject*>(), nullptr) << "panel " << panel;
        for (const QString& id : previewRows.value(panel)) {
            QObject* row = find(dialog, qPrintable("settingsRow_" + id));
            // Marks the row as just changed without touching its setting, which has to be enough
            // to open the preview.
            row->setProperty("recentlyChanged", true);
            EXPECT_TRUE(row->property("previewShown").toBool()) << id.toStdString();
        }
    }
    // The catalogue size is pinned, so adding or removing a row means changing this number as
    // well.
    EXPECT_EQ(dialog->property("catalog").value<QObject*>()->property("rows").toList().size(), 42);
}

// Compares what the dialog shows as live values with the same properties read from C++. Session
// rows belong to the bridge, the others to the settings service; rows without a property name or
// marked unavailable are skipped. A name the holder lacks gives an invalid value and fails, which
// catches a misspelt property in the catalogue.
TEST_F(SettingsDialogTest, EveryLiveRowReadsAPropertyItsHolderHas)
{
    auto host = create();
    QQuickItem* dialog = dialogOf(host.get());
    const QVariantMap values = dialog->property("liveValues").toMap();
    QObject* catalog = dialog->property("catalog").value<QObject*>();
    int live = 0;
    for (const QVariant& entry : catalog->property("rows").toList()) {
        const QVariantMap row = entry.toMap();
        if (row.value("prop").toString().isEmpty() || row.value("availability") == "unavailable")
            continue;
        ++live;
        const QVariant value = values.value(row.value("id").toString());
        EXPECT_TRUE(value.isValid()) << row.value("id").toString().toStdString() << " reads nothing";
        QObject* holder = row.value("session").toBool() ? static_cast<QObject*>(bridge) : settings;
        EXPECT_EQ(value, holder->property(qPrintable(row.value("prop").toString())))
            << row.value("id").toString().toStdString();
    }
    // Without this the test would also pass if the loop skipped every row.
    EXPECT_GT(live, 0);
}

TEST_F(SettingsDialogTest, ASliderChangeIsStoredCountedToastedAndUndone)
{
    auto host = create();
    QQuickItem* dialog = dialogOf(host.get());
    call(dialog, "open");
    QObject* slider = find(dialog, "uiScaleSlider");
    ASSERT_NE(slider, nullptr);
    // No restart is offered while the chosen scale equals the applied one, here 100 for both.
    EXPECT_EQ(findIn(dialog, "uiScaleRestartButton"), nullptr);

    // Assigning the value does not stand for a user's drag, so the moved signal is invoked as well
    // to make the dialog take the value over.
    slider->setProperty("value", 110);
    QMetaObject::invokeMethod(slider, "moved");

    EXPECT_EQ(settings->uiScale(), 110);
    EXPECT_EQ(QSettings().value("ui/scale").toInt(), 110);
    QObject* scaleRow = find(dialog, "settingsRow_uiScale");
    EXPECT_TRUE(scaleRow->property("previewShown").toBool()) << "a changed value opens its preview";
    EXPECT_EQ(changedIds(dialog), QStringList{"uiScale"});
    EXPECT_TRUE(dialog->property("toastOn").toBool());
    EXPECT_EQ(dialog->property("savedKey").toString(), "ui/scale");
    QObject* restart = find(dialog, "uiScaleRestartButton");
    ASSERT_NE(restart, nullptr) << "the scale in force is still 100";
    EXPECT_TRUE(restart->property("visible").toBool());

    dialog->setProperty("drawerOpen", true);
    // The drawer's rows, and with them the undo button, are looked up only after the pending
    // events have run.
    QCoreApplication::processEvents();
    QObject* undo = find(dialog, "undo_uiScale");
    ASSERT_NE(undo, nullptr);
    QMetaObject::invokeMethod(undo, "clicked");
    EXPECT_EQ(settings->uiScale(), 100);
    // Undo writes the old value of 100 to the store; it does not remove the key.
    EXPECT_EQ(QSettings().value("ui/scale").toInt(), 100);
    EXPECT_TRUE(changedIds(dialog).isEmpty());
    // QML removes items through deleteLater, so the button can stay in the tree for a while.
    // Delivering the deferred deletes at once makes the search that follows meaningful.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(findIn(dialog, "uiScaleRestartButton"), nullptr);

    // Firing the timer by hand saves the real delay. The preview does not vanish in that instant,
    // so the last check waits for it to close.
    QMetaObject::invokeMethod(find(scaleRow, "previewRecentTimer"), "triggered"); // 3 s later
    EXPECT_TRUE(scaleRow->property("previewShown").toBool()) << "the balloon lingers briefly";
    EXPECT_TRUE(fendral::test::waitUntil([scaleRow] { return !scaleRow->property("previewShown").toBool(); }, 30000));
}

TEST_F(SettingsDialogTest, SegmentsTogglesAndTextFieldsWriteToTheSettingsService)
{
    auto host = create();
    QQuickItem* dialog = dialogOf(host.get());

    QObject* dark = find(dialog, "darkMode_true");
    QMetaObject::invokeMethod(dark, "pick");
    EXPECT_TRUE(settings->darkMode());
    EXPECT_TRUE(QSettings().value("ui/darkMode").toBool());

    // A panel's controls can be found only once that panel is loaded, hence the switch of panel
    // and the event turn before the lookup.
    dialog->setProperty("panel", 2);
    QCoreApplication::processEvents();
    QObject* navCube = find(dialog, "showNavCubeSwitch");
    navCube->setProperty("checked", false);
    QMetaObject::invokeMethod(navCube, "toggled");
    EXPECT_FALSE(settings->showNavCube());
    EXPECT_FALSE(QSettings().value("ui/showNavCube", true).toBool());
    settings->setShowNavCube(true);
    EXPECT_TRUE(navCube->property("checked").toBool()) << "the switch follows the settings service after a user toggle";

    dialog->setProperty("panel", 3);
    QCoreApplication::processEvents();
    QObject* clinic = find(dialog, "clinicNameField");
    clinic->setProperty("text", "Merkez");
    QMetaObject::invokeMethod(clinic, "textEdited");
    EXPECT_EQ(settings->clinicName(), "") << "a text commits only after a pause in typing";
    EXPECT_TRUE(fendral::test::waitUntil([this] { return settings->clinicName() == "Merkez"; }, 30000));
    EXPECT_EQ(QSettings().value("report/clinicName").toString(), "Merkez");

    // The path is set through the service so that the clear button has something to remove.
    settings->setClinicLogoPath("/tmp/logo.png");
    QMetaObject::invokeMethod(find(dialog, "clinicLogoClearButton"), "clicked");
    EXPECT_EQ(settings->clinicLogoPath(), "");
    EXPECT_EQ(QSettings().value("report/clinicLogoPath").toString(), "");
    // Only settings that differ from their default are listed. The nav cube was switched back on
    // and the logo path cleared again, so neither appears.
    EXPECT_EQ(changedIds(dialog), (QStringList{"darkMode", "clinicName"}));
}

TEST_F(SettingsDialogTest, SearchFoldsTurkishLettersAndMatchesKeys)
{
    auto host = create();
    QQuickItem* dialog = dialogOf(host.get());
    call(dialog, "open");
    struct Case {
        const char* query;
        QStringList expected;
    };
    // "isik" has to find "Işık yoğunluğu", so the dotless ı and the ş are folded. "KLİNİK" does
    // the same for capitals with the dotted İ. The last two rows search by storage key, once with
    // blanks around it that must not matter.
    const Case cases[] = {
        {"isik", {"#1", "lightIntensity"}},
        {u8"KLİNİK", {"#3", "clinicName"}},
        {"ui/showNavCube", {"#2", "showNavCube"}},
        {"  ui/showNavCube  ", {"#2", "showNavCube"}},
    };
    for (const Case& c : cases) {
        dialog->setProperty("searchText", QString::fromUtf8(c.query));
        EXPECT_EQ(resultIds(dialog), c.expected) << c.query;
    }

    dialog->setProperty("searchText", "render/");
    const QStringList rendering = resultIds(dialog);
    EXPECT_EQ(rendering.first(), "#1");
    EXPECT_EQ(rendering.size(), 11) << "one header and the ten render/ rows";
    // hitCount takes a panel number and leaves the header out: the list has 11 entries, but panel
    // 1 counts 10 hits and panel 0 none.
    EXPECT_EQ(call(dialog, "hitCount", 1).toInt(), 10);
    EXPECT_EQ(call(dialog, "hitCount", 0).toInt(), 0);

    dialog->setProperty("searchText", "zzqq");
    EXPECT_TRUE(resultIds(dialog).isEmpty());
    EXPECT_TRUE(find(dialog, "settingsSearchEmpty")->property("visible").toBool());

    // Choosing a panel during a search ends the search, so the chosen panel is shown instead of
    // the results.
    dialog->setProperty("searchText", "isik");
    call(dialog, "selectPanel", 1);
    EXPECT_EQ(dialog->property("searchText").toString(), "");
    EXPECT_EQ(dialog->property("panel").toInt(), 1);
}

TEST_F(SettingsDialogTest, ResetAllNeedsTwoPressesWithinTheArmingTimeAndSparesTheSession)
{
    // The user signs in before the dialog exists, so the checks can show that a session value is
    // neither counted as a change nor reset.
    bridge->handleLoginSuccess("Ayşe");
    auto host = create();
    QQuickItem* dialog = dialogOf(host.get());
    settings->setWarmth(80);
    settings->setExportFormat("obj");
    EXPECT_EQ(changedIds(dialog), (QStringList{"warmth", "exportFormat"})) << "the signed-in user is never a change";

    call(dialog, "pressResetAll");
    EXPECT_TRUE(dialog->property("resetArmed").toBool());
    QObject* timer = find(dialog, "settingsResetTimer");
    QMetaObject::invokeMethod(timer, "triggered"); // the 3 s have passed
    EXPECT_FALSE(dialog->property("resetArmed").toBool());
    // This is the second press, but the timer has disarmed the button in between, so it counts as
    // a first one and warmth stays at 80. Only the third press, made while armed, resets.
    call(dialog, "pressResetAll");
    EXPECT_TRUE(dialog->property("resetArmed").toBool()) << "a late second press only arms again";
    EXPECT_EQ(settings->warmth(), 80);

    call(dialog, "pressResetAll");
    EXPECT_FALSE(dialog->property("resetArmed").toBool());
    EXPECT_EQ(settings->warmth(), 50);
    EXPECT_EQ(settings->exportFormat(), "ply-bin");
    // The reset writes the defaults to the store, so a later load gives the same 50 and "ply-bin".
    EXPECT_EQ(QSettings().value("render/warmth").toInt(), 50);
    EXPECT_EQ(QSettings().value("data/exportFormat").toString(), "ply-bin");
    EXPECT_EQ(bridge->currentUser(), QString::fromUtf8("Ayşe"));
    EXPECT_TRUE(changedIds(dialog).isEmpty());
}

// A click on the compact density stores it, tightens the rows' controls and counts as a
// change; undo puts the comfortable density back.
TEST_F(SettingsDialogTest, TheDensityIsChosenByAClickAndTightensTheControls)
{
    // The default language is moved to English together with the chosen one. Otherwise the
    // language would count as a change and changedIds below would hold more than the density.
    qputenv("FENDRAL_DEFAULT_LANGUAGE", "en");
    settings->setLanguage("en");
    QQuickItem* dialog = showInWindow();
    call(dialog, "open");
    // The language button is not clicked; its height shows whether the density reaches other
    // controls.
    auto* english = qobject_cast<QQuickItem*>(find(dialog, "language_en"));
    auto* compact = qobject_cast<QQuickItem*>(find(dialog, "uiDensity_compact"));
    ASSERT_NE(english, nullptr);
    ASSERT_NE(compact, nullptr);
    // Before the layout has run the width is 0, and the centre computed for the click would not
    // lie on the button.
    ASSERT_TRUE(fendral::test::waitUntil([compact] { return compact->width() > 0; }, 30000));
    const qreal comfortable = english->height();

    // mapToScene turns the button's own centre into window coordinates, which is what mouseClick
    // expects.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier,
                      compact->mapToScene(QPointF(compact->width() / 2, compact->height() / 2)).toPoint());
    EXPECT_EQ(settings->uiDensity(), "compact");
    EXPECT_EQ(QSettings().value("ui/density").toString(), "compact");
    EXPECT_EQ(hostObject->property("themeDensity").toString(), "compact");
    // Measured against the height taken before the click, so the test fixes the difference of 6
    // between the densities and not the height itself.
    EXPECT_DOUBLE_EQ(english->height(), comfortable - 6) << "the controls take the compact height";
    EXPECT_EQ(changedIds(dialog), QStringList{"uiDensity"});
    EXPECT_EQ(dialog->property("savedKey").toString(), "ui/density");

    dialog->setProperty("drawerOpen", true);
    QCoreApplication::processEvents();
    QMetaObject::invokeMethod(find(dialog, "undo_uiDensity"), "clicked");
    EXPECT_EQ(settings->uiDensity(), "comfy");
    EXPECT_EQ(QSettings().value("ui/density").toString(), "comfy");
    EXPECT_DOUBLE_EQ(english->height(), comfortable);
}

TEST_F(SettingsDialogTest, TheShortcutOpensOnlyTheInstanceOnScreen)
{
    auto shellHost = create();
    // The view and the context are declared before the host that uses them, so they are destroyed
    // after it and its bindings never outlive them.
    FakeView view;
    QQmlContext viewportContext(engine->rootContext());
    // This context property is what makes the second dialog the viewport instance; the first is
    // created in the root context and does not see it.
    viewportContext.setContextProperty("vtkWidget", &view);
    auto viewportHost = create(&viewportContext);
    QQuickItem* shell = dialogOf(shellHost.get());
    QQuickItem* viewport = dialogOf(viewportHost.get());
    EXPECT_FALSE(shell->property("isViewportInstance").toBool());
    EXPECT_TRUE(viewport->property("isViewportInstance").toBool());

    // Both dialogs receive the same request, and exactly one may answer. With the workspace active
    // that is the viewport's, without it the shell's.
    bridge->setWorkspaceActive(true);
    emit bridge->settingsOpenRequested();
    EXPECT_FALSE(shell->property("opened").toBool());
    EXPECT_TRUE(viewport->property("opened").toBool());

    call(viewport, "close");
    bridge->setWorkspaceActive(false);
    emit bridge->settingsOpenRequested();
    EXPECT_TRUE(shell->property("opened").toBool());
    EXPECT_FALSE(viewport->property("opened").toBool());

    call(shell, "close");
    // The workspace is active again, but its view has no width. The request then opens neither
    // dialog: the shell does not step in for the viewport.
    view.width = 0;
    bridge->setWorkspaceActive(true);
    emit bridge->settingsOpenRequested();
    EXPECT_FALSE(viewport->property("opened").toBool()) << "a view without size is not on screen";
    EXPECT_FALSE(shell->property("opened").toBool());
}

TEST_F(SettingsDialogTest, EscapeUnwindsSearchThenDrawerThenDialogAndSignOutCloses)
{
    QQuickItem* dialog = showInWindow();
    call(dialog, "open");
    ASSERT_TRUE(dialog->property("opened").toBool());
    auto* rail = qobject_cast<QQuickItem*>(find(dialog, "settingsRail"));
    // Opening gives the focus to the panel rail, and the arrow keys below rely on that.
    EXPECT_TRUE(fendral::test::waitUntil([rail] { return rail->hasActiveFocus(); }, 30000));

    QTest::keyClick(window.get(), Qt::Key_Up);
    EXPECT_EQ(dialog->property("panel").toInt(), 0) << "nothing before the first panel";
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(dialog->property("panel").toInt(), 1);

    // The slash key moves the focus to the search field, so the letters that follow are typed
    // there.
    QTest::keyClick(window.get(), Qt::Key_Slash);
    auto* search = qobject_cast<QQuickItem*>(find(dialog, "settingsSearchField"));
    EXPECT_TRUE(search->hasActiveFocus());
    for (char c : {'i', 's', 'i', 'k'})
        QTest::keyClick(window.get(), c);
    EXPECT_EQ(dialog->property("searchText").toString(), "isik");
    // Search text and drawer are now active together, so the three Escape presses show the order:
    // the first clears the text, the second closes the drawer, the third closes the dialog.
    dialog->setProperty("drawerOpen", true);

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(dialog->property("searchText").toString(), "");
    EXPECT_TRUE(dialog->property("drawerOpen").toBool());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->property("drawerOpen").toBool());
    EXPECT_TRUE(dialog->property("opened").toBool());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->property("opened").toBool());
    EXPECT_EQ(dialog->property("panel").toInt(), 1) << "the panel survives closing";

    call(dialog, "open");
    // Fixed points in the 1100 by 760 window: (300, 380) lies on the card and (10, 10) outside it.
    // A different window or card size means choosing them again.
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 380));
    EXPECT_TRUE(dialog->property("opened").toBool()) << "a click on the card keeps it open";
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(dialog->property("opened").toBool()) << "a click beside the card closes";

    call(dialog, "open");
    // The bridge's failed-login path also has to close an open dialog, without any action inside
    // the dialog.
    bridge->handleLoginFailed("signed out");
    EXPECT_FALSE(dialog->property("opened").toBool());
}

// Real clicks on the account panel's button: the first arms it, the second, on the same spot,
// signs out and closes the dialog; one left to time out only arms again.
TEST_F(SettingsDialogTest, SignOutNeedsTwoClicksOnTheSameButtonAndThenSignsOut)
{
    bridge->handleLoginSuccess("Ayşe");
    QQuickItem* dialog = showInWindow();
    call(dialog, "open");
    call(dialog, "selectPanel", 5);
    auto* button = qobject_cast<QQuickItem*>(find(dialog, "signOutButton"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(fendral::test::waitUntil([button] { return button->isVisible() && button->width() > 0; }, 30000));
    // The centre is worked out anew for each click, so it still hits the button if arming changes
    // its size or place.
    const auto clickButton = [this, button] {
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
    };
    // The row holding the button keeps the armed state; its timer disarms it.
    QObject* row = button->parent();
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->property("armed").toBool());

    clickButton();
    EXPECT_TRUE(row->property("armed").toBool()) << "armed, it asks for the second click";
    EXPECT_EQ(bridge->currentUser(), QString::fromUtf8("Ayşe")) << "one click only arms";
    QObject* disarm = nullptr;
    // The timer is found among the row's children by its class name. Only the start is compared,
    // because QML may add a suffix to the class name of an object declared with extra members.
    for (QObject* child : row->children()) {
        if (QString::fromLatin1(child->metaObject()->className()).startsWith("QQmlTimer"))
            disarm = child;
    }
    ASSERT_NE(disarm, nullptr);
    // Fires the timeout by hand instead of waiting for it. The next click then finds the row
    // disarmed and can only arm it again.
    QMetaObject::invokeMethod(disarm, "triggered"); // the 5 s have passed
    EXPECT_FALSE(row->property("armed").toBool());
    clickButton();
    EXPECT_TRUE(row->property("armed").toBool());
    EXPECT_EQ(bridge->currentUser(), QString::fromUtf8("Ayşe")) << "a late second click only arms again";

    clickButton();
    EXPECT_TRUE(bridge->currentUser().isEmpty());
    EXPECT_FALSE(bridge->isAuthenticated());
    EXPECT_FALSE(dialog->property("opened").toBool());
}

TEST_F(SettingsDialogTest, ThemeTokensFollowTheSettingsService)
{
    // The accent is set before the host exists and the other two values after it, so both paths
    // are covered: the state taken over at creation and the later updates.
    settings->setAccentColor("teal");
    auto host = create();
    EXPECT_EQ(host->property("themeAccent").toString(), "teal") << "pushed at creation";
    settings->setDarkMode(true);
    settings->setUiDensity("compact");
    EXPECT_TRUE(host->property("themeDark").toBool());
    EXPECT_EQ(host->property("themeDensity").toString(), "compact");
}

// What the user reads about a change: the setting's name and its values as the dialog
// shows them, never the storage key or a raw true/false.
TEST_F(SettingsDialogTest, ChangesAreNamedByTitleAndShownWithReadableValues)
{
    // As in the density test, the default language moves along with the chosen one, so that the
    // language itself is not counted as a change.
    qputenv("FENDRAL_DEFAULT_LANGUAGE", "en");
    settings->setLanguage("en");
    auto host = create();
    QQuickItem* dialog = dialogOf(host.get());
    call(dialog, "open");
    // Expected texts are looked up in the language table, so rewording a title does not break the
    // test.
    const auto en = [](const char* key) { return core::Lang::sFor("en", key); };
    struct Case {
        std::function<void()> change;
        const char* id;
        QString title;
        QString values;
    };
    // Each row changes one setting from its default and gives the expected "old → new" text. For
    // the scale, 100 and 110 must read "100% → 110%"; an empty clinic name shows a word for empty
    // instead of nothing.
    const std::vector<Case> cases = {
        {[this] { settings->setViewportDarkPlane(false); }, "viewportDarkPlane", en("settings_viewport_plane"),
         en("settings_viewport_dark") + " → " + en("settings_viewport_light")},
        {[this] { settings->setForceSoftwareRender(true); }, "forceSoftwareRender", en("settings_software_render"),
         en("settings_value_off") + " → " + en("settings_value_on")},
        {[this] { settings->setUiScale(110); }, "uiScale", en("settings_ui_scale"), "100% → 110%"},
        {[this] { settings->setExportFormat("obj"); }, "exportFormat", en("settings_export_default"), "PLY → OBJ"},
        {[this] { settings->setClinicName("Kuzey"); }, "clinicName", en("settings_clinic_name"),
         en("settings_value_empty") + " → Kuzey"},
        {[this] { settings->setCacheLimitGb(12); }, "cacheLimitGb", en("settings_cache_limit"), "8 GB → 12 GB"},
    };
    dialog->setProperty("drawerOpen", true);
    // The changes are not undone between rounds. The toast has to name the latest one each time,
    // while the drawer keeps a line for each, so the button finally counts all six.
    for (const Case& c : cases) {
        c.change();
        QCoreApplication::processEvents();
        EXPECT_EQ(find(dialog, "settingsToastText")->property("text").toString(), en("settings_saved") + " " + c.title)
            << c.id;
        QObject* values = find(dialog, qPrintable(QStringLiteral("changedValues_") + c.id));
        ASSERT_NE(values, nullptr) << c.id;
        EXPECT_EQ(values->property("text").toString(), c.values) << c.id;
        // Storage keys such as "ui/scale" contain a slash and the readable values do not, so a
        // slash would give away a raw key.
        EXPECT_FALSE(values->property("text").toString().contains('/')) << c.id;
    }
    EXPECT_EQ(find(dialog, "settingsChangedButton")->property("text").toString(),
              en("settings_changed") + " · " + QString::number(int(cases.size())));

    dialog->setProperty("searchText", "ui/showNavCube");
    QCoreApplication::processEvents();
    QObject* place = find(dialog, "settingsResultPlace");
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->property("text").toString(), en("settings_panel_interaction"))
        << "a result names its panel, not its storage key";
}

// The change drawer sits beside the panel: every control of the panel stays uncovered and
// inside the panel, the widest (the five accent colours) included.
TEST_F(SettingsDialogTest, TheChangeDrawerLeavesThePanelsControlsUncovered)
{
    auto host = create();
    QQuickItem* dialog = dialogOf(host.get());
    call(dialog, "open");
    dialog->setProperty("panel", 0);
    QCoreApplication::processEvents();
    auto* panel = qobject_cast<QQuickItem*>(find(dialog, "settingsPanelScroll"));
    auto* drawer = qobject_cast<QQuickItem*>(find(dialog, "settingsChangeDrawer"));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(drawer, nullptr);
    const qreal fullWidth = panel->width();
    // Maps an item's rectangle into the dialog's coordinates. Panel, drawer and controls have
    // different parents, so their own positions could not be compared directly.
    const auto inDialog = [dialog](QQuickItem* item) {
        return item->mapRectToItem(dialog, QRectF(0, 0, item->width(), item->height()));
    };

    dialog->setProperty("drawerOpen", true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(drawer->isVisible());
    const QRectF panelRect = inDialog(panel);
    const QRectF drawerRect = inDialog(drawer);
    EXPECT_LE(panelRect.right(), drawerRect.left()) << "the panel ends where the drawer begins";
    // One option from each of three rows of the first panel is compared with the panel's right
    // edge; the 0.5 leaves room for fractional layout positions.
    for (const char* control : {"accentColor_rose", "language_it", "darkMode_true"}) {
        auto* item = qobject_cast<QQuickItem*>(findIn(dialog, control));
        ASSERT_NE(item, nullptr) << control;
        EXPECT_LE(inDialog(item).right(), panelRect.right() + 0.5) << control << " reaches under the drawer";
    }

    dialog->setProperty("drawerOpen", false);
    QCoreApplication::processEvents();
    // Closing the drawer has to give the panel back the full width measured before it opened.
    EXPECT_DOUBLE_EQ(panel->width(), fullWidth);
}

// A profile nobody has touched counts no change, whatever language the system gives it.
TEST(SettingsDialogFreshProfile, NothingIsCountedAsChanged)
{
    // Stands outside the fixture, whose SetUp chooses Turkish and so never leaves a profile
    // untouched. The environment variable is set before the context is installed, because the
    // language of the fresh profile is taken from it.
    fendral::test::guiApp();
    fendral::test::useFreshSettings();
    qputenv("FENDRAL_DEFAULT_LANGUAGE", "it");
    QQmlEngine engine;
    fendral::ui::installQmlContext(&engine);
    QmlSettingsService* settings = QmlBridge::instance()->settingsService();
    ASSERT_EQ(settings->language(), "it") << "the fresh profile took the system's language";

    QQmlComponent component(&engine);
    component.setData(kHost, QUrl("qrc:/test/Host.qml"));
    std::unique_ptr<QObject> host(component.create());
    ASSERT_NE(host, nullptr) << component.errorString().toStdString();
    auto* dialog = host->property("dialog").value<QQuickItem*>();
    QMetaObject::invokeMethod(dialog, "open");
    EXPECT_TRUE(dialog->property("changedRows").toList().isEmpty());

    // The language is compared with the one the profile started with: "tr" against "it" is one
    // change, and going back to "it" brings the count to zero.
    settings->setLanguage("tr");
    EXPECT_EQ(dialog->property("changedRows").toList().size(), 1) << "choosing another language is a change";
    settings->setLanguage("it");
    EXPECT_TRUE(dialog->property("changedRows").toList().isEmpty());
}

#include "SettingsDialogTest.moc"
