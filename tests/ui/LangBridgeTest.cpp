/*
 * Checks that a language set through the settings service of the QML bridge changes the texts
 * looked up elsewhere: in Lang::s on the calling thread and on pool threads, and in Qt's own
 * standard buttons through an installed translator. The bridge is a shared instance, so each test
 * sets the language it needs before it looks anything up.
 */
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFuture>
#include <QMessageBox>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

using namespace fendral;
using namespace fendral::ui;

namespace {

class LangBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        fendral::test::useFreshSettings();
    }
};

} // namespace

TEST_F(LangBridgeTest, LanguageSwitchOfTheBridgeReachesLaterLookupsOnAnyThread)
{
    QmlSettingsService* settings = QmlBridge::instance()->settingsService();
    settings->setLanguage("en");
    EXPECT_EQ(core::Lang::s("common_cancel"), "Cancel");

    // The lookup runs on a thread pool thread; result() blocks until it is done, so the later
    // switch to Italian cannot race with it.
    QFuture<QString> fromWorker = QtConcurrent::run([]() { return core::Lang::s("common_cancel"); });
    EXPECT_EQ(fromWorker.result(), "Cancel");

    settings->setLanguage("it");
    EXPECT_EQ(core::Lang::s("common_cancel"), "Annulla");
    fromWorker = QtConcurrent::run([]() { return core::Lang::s("common_cancel"); });
    EXPECT_EQ(fromWorker.result(), "Annulla");
}

TEST(LangStandardButtons, QtButtonTextsComeFromTheTable)
{
    fendral::test::guiApp();
    fendral::test::useFreshSettings();
    QmlBridge::instance()->settingsService()->setLanguage("it");
    core::Lang::installStandardTranslator(qApp);

    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "Sì");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Annulla");
    // translate returns the source text when no translator answers. An unknown context and a text
    // without an entry must both fall through this way.
    EXPECT_EQ(QCoreApplication::translate("SomethingElse", "&Yes"), "&Yes");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Help"), "Help");

    // Built after the translator is installed, so the buttons take their texts through it. The box
    // is never shown.
    QMessageBox box(QMessageBox::Question, "t", "m", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "Sì");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), core::Lang::s("common_no"));
}
