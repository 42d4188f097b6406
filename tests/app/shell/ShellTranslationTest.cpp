#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "core/i18n/ProductNames.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlModules.h"
#include "ui/QmlSettingsService.h"
#include "ui/QuickItemSearch.h"
#include "ui/UiTestSupport.h"
#include "ui/components/SoonWidget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSet>

#include <map>
#include <memory>

using namespace fendral;
using namespace fendral::app;

namespace {

const QStringList kLanguages = {"tr", "en", "it"};

// Every text a person can read on an item tree: "text", "placeholderText" and "title" of
// the items that are shown.
void collectTexts(QQuickItem* item, QStringList& out)
{
    if (!item->isVisible())
        return;
    for (const char* name : {"text", "placeholderText", "title"}) {
        const QVariant value = item->property(name);
        if (value.userType() == QMetaType::QString && !value.toString().isEmpty())
            out << value.toString();
    }
    for (QQuickItem* child : item->childItems())
        collectTexts(child, out);
}

using fendral::test::findQuickItem;

// What must never be read on screen: a translation key, a settings storage key, a step id.
QSet<QString> rawIdentifiers(QQuickItem* settingsDialog)
{
    QSet<QString> raw;
    const QJsonObject turkish = core::Lang::translationTable().value("tr").toObject();
    for (auto it = turkish.begin(); it != turkish.end(); ++it)
        raw.insert(it.key());
    auto* catalog = settingsDialog->property("catalog").value<QObject*>();
    for (const QVariant& row : catalog->property("rows").toList()) {
        const QString key = row.toMap().value("key").toString();
        if (!key.isEmpty())
            raw.insert(key);
    }
    return raw;
}

class ShellTranslationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        qputenv("FENDRAL_DEFAULT_LANGUAGE", "tr");
        settings = ui::QmlBridge::instance()->settingsService();
        shell = std::make_unique<AppShellWindow>();
        shell->setupQmlEngine(nullptr, nullptr, nullptr, nullptr, nullptr);
        shell->resize(1280, 800);
        root = shell->shellView()->rootObject();
        ASSERT_NE(root, nullptr);
        dialog = findQuickItem(root, "settingsDialog");
        ASSERT_NE(dialog, nullptr);
        raw = rawIdentifiers(dialog);
    }

    void TearDown() override { settings->setLanguage("tr"); }

    void expectNoRawText(QQuickItem* item, const QString& where, const QString& language)
    {
        QStringList texts;
        collectTexts(item, texts);
        EXPECT_FALSE(texts.isEmpty()) << where.toStdString();
        for (const QString& text : texts) {
            EXPECT_FALSE(raw.contains(text.trimmed()))
                << language.toStdString() << " " << where.toStdString() << " shows \"" << text.toStdString() << '"';
        }
    }

    ui::QmlSettingsService* settings = nullptr;
    std::unique_ptr<AppShellWindow> shell;
    QQuickItem* root = nullptr;
    QQuickItem* dialog = nullptr;
    QSet<QString> raw;
};

} // namespace

// In each of the three languages the sign-in, welcome and patient screens, every settings
// panel with its change drawer, the workspace chrome over the 3D view, the placeholder
// page of a tool and the window title show translated texts: nothing reads as a key, and
// the product names are the translation table's (so they differ between languages where
// the table says they do).
TEST_F(ShellTranslationTest, NoScreenShowsAKeyAndProductNamesFollowTheLanguage)
{
    QQmlEngine chromeEngine;
    fendral::ui::installQmlContext(&chromeEngine);
    QQmlComponent chromeComponent(&chromeEngine, QUrl("qrc:/qml_ui/workspace/WorkspaceChrome.qml"));
    std::unique_ptr<QObject> chromeObject(chromeComponent.create());
    ASSERT_NE(chromeObject, nullptr) << chromeComponent.errorString().toStdString();
    auto* chrome = qobject_cast<QQuickItem*>(chromeObject.get());
    chrome->setSize(QSizeF(1200, 800));
    ui::SoonWidget placeholder("import", nullptr);

    std::map<QString, QStringList> shownProductNames; // per product, per language
    for (const QString& language : kLanguages) {
        settings->setLanguage(language);
        QCoreApplication::processEvents();

        root->setProperty("screen", "login");
        expectNoRawText(findQuickItem(root, "loginScreen"), "sign-in", language);

        ui::QmlBridge::instance()->handleLoginSuccess("ot@clinic.test");
        ASSERT_EQ(root->property("screen").toString(), "welcome");
        expectNoRawText(findQuickItem(root, "welcomeScreen"), "welcome", language);
        const QVariantList products = findQuickItem(root, "welcomeScreen")->property("products").toList();
        ASSERT_EQ(products.size(), 10);
        for (const QVariant& entry : products) {
            const QString product = entry.toMap().value("name").toString();
            ASSERT_FALSE(core::productnames::titleKey(product).isEmpty())
                << product.toStdString() << " has no name key";
            EXPECT_EQ(entry.toMap().value("titleKey").toString(), core::productnames::titleKey(product))
                << "the welcome card and the window title use one key";
            QQuickItem* title = findQuickItem(root, "productTitle:" + product);
            ASSERT_NE(title, nullptr) << product.toStdString();
            const QString shown = title->property("text").toString();
            EXPECT_EQ(shown, core::Lang::sFor(language, core::productnames::titleKey(product)))
                << language.toStdString() << " " << product.toStdString();
            shownProductNames[product] << shown;

            shell->showProductTitle(product);
            EXPECT_EQ(shell->windowTitle(), shown) << "one title form: the product; the platform adds the program";
        }
        shell->showWelcomeScreen();
        EXPECT_EQ(shell->windowTitle(), "Fendral Labs");

        root->setProperty("screen", "patients");
        QCoreApplication::processEvents();
        expectNoRawText(findQuickItem(root, "patientRegistryScreen"), "patients", language);
        root->setProperty("screen", "welcome");

        QMetaObject::invokeMethod(dialog, "open");
        dialog->setProperty("drawerOpen", true);
        settings->setViewportDarkPlane(false);
        for (int panel = 0; panel < 8; ++panel) {
            dialog->setProperty("panel", panel);
            QCoreApplication::processEvents();
            expectNoRawText(dialog, QStringLiteral("settings panel %1").arg(panel), language);
        }
        dialog->setProperty("searchText", "ui/");
        QCoreApplication::processEvents();
        expectNoRawText(dialog, "settings search", language);
        settings->setViewportDarkPlane(true);
        QMetaObject::invokeMethod(dialog, "close");

        expectNoRawText(chrome, "workspace chrome", language);
        for (QLabel* label : placeholder.findChildren<QLabel*>()) {
            EXPECT_FALSE(raw.contains(label->text())) << language.toStdString() << " " << label->text().toStdString();
            EXPECT_NE(label->text(), "import");
        }
    }

    int translatedProducts = 0;
    for (const auto& [product, names] : shownProductNames) {
        const QString key = core::productnames::titleKey(product);
        for (int i = 0; i < kLanguages.size(); ++i) {
            for (int j = i + 1; j < kLanguages.size(); ++j) {
                const bool tableDiffers = core::Lang::sFor(kLanguages[i], key) != core::Lang::sFor(kLanguages[j], key);
                EXPECT_EQ(names.at(i) != names.at(j), tableDiffers)
                    << product.toStdString() << " " << kLanguages[i].toStdString() << "/"
                    << kLanguages[j].toStdString();
            }
        }
        if (names.at(0) != names.at(1) && names.at(2) != names.at(1))
            ++translatedProducts;
    }
    EXPECT_GE(translatedProducts, 6) << "the descriptive names are translated, not left in English";
    EXPECT_NE(shownProductNames["Lower Extremity"].at(0), "Lower Extremity");
    EXPECT_NE(shownProductNames["Lower Extremity"].at(2), "Lower Extremity");
}
