// The dialogs whose QML face runs in an engine of its own show the accent chosen in the
// settings, on the X screen, from the moment they open and when the choice changes while open.

#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "ui/components/tools/CranialSaveToServerDialog.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

using namespace fendral;

namespace {

// The default accent's shades and the same shades of rose and teal (accent, strong).
const std::vector<QColor> kBlues = {QColor("#3b82f6"), QColor("#2563eb")};
const std::vector<QColor> kRoses = {QColor("#f43f5e"), QColor("#e11d48")};
const std::vector<QColor> kTeals = {QColor("#14b8a6"), QColor("#0d9488")};

double shareOfAny(const QImage& picture, const std::vector<QColor>& colours)
{
    double share = 0.0;
    for (const QColor& colour : colours)
        share += test::shareOfColour(picture, picture.rect(), colour, 12.0);
    return share;
}

void chooseAccent(const QString& accent)
{
    ui::QmlBridge::instance()->settingsService()->setAccentColor(accent);
}

class DialogAccentOnScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::usePrivateXServer();
        test::guiApp(true);
        test::useFreshSettings();
        ui::QmlBridge::instance()->settingsService()->setLanguage("en");
        ui::QmlBridge::instance()->settingsService()->setDarkMode(false);
    }
    void TearDown() override { chooseAccent(QStringLiteral("blue")); }
};

struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

} // namespace

TEST_F(DialogAccentOnScreen, EachDialogOpensInTheChosenAccentWithNoDefaultBlueLeft)
{
    const std::vector<DialogCase> cases = {
        {"confirm",
         [] {
             return std::make_unique<ui::AppConfirmDialog>(QStringLiteral("Delete"), QStringLiteral("Delete the scan?"),
                                                           QStringLiteral("Delete"), QStringLiteral("Keep"));
         }},
        {"alert_info",
         [] {
             return std::make_unique<ui::AppAlertDialog>(QStringLiteral("Export"), QStringLiteral("Saved."),
                                                         QStringLiteral("info"), nullptr);
         }},
        {"patient_record", [] { return std::make_unique<ui::CranialPatientRecordDialog>(); }},
        {"cranial_save",
         [] {
             QImage photo(64, 48, QImage::Format_RGB32);
             photo.fill(QColor("#808080"));
             return std::make_unique<ui::CranialSaveToServerDialog>(
                 QMap<QString, QImage>{{"front", photo}}, QList<core::HeadSlicerSliceRow>{}, QMap<QString, QImage>{});
         }},
    };
    for (const DialogCase& dialogCase : cases) {
        SCOPED_TRACE(dialogCase.name);
        const auto openedIn = [&dialogCase](const QString& accent) {
            chooseAccent(accent);
            std::unique_ptr<QWidget> dialog = dialogCase.make();
            dialog->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
            return test::settledScreenPictureOf(
                dialog.get(), QStringLiteral("dialog_accent_%1_%2").arg(accent, QLatin1String(dialogCase.name)));
        };
        EXPECT_GT(shareOfAny(openedIn(QStringLiteral("blue")), kBlues), 0.004) << "the default accent is seen";
        const QImage rose = openedIn(QStringLiteral("rose"));
        EXPECT_GT(shareOfAny(rose, kRoses), 0.004) << "the chosen accent is seen";
        EXPECT_LT(shareOfAny(rose, kBlues), 0.0005) << "no default blue is left";
    }
}

TEST_F(DialogAccentOnScreen, AnOpenDialogTakesAnAccentChosenWhileItIsOpen)
{
    chooseAccent(QStringLiteral("rose"));
    ui::AppConfirmDialog dialog(QStringLiteral("Leave"), QStringLiteral("Leave the design?"), QStringLiteral("Leave"),
                                QStringLiteral("Stay"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage rose = test::settledScreenPictureOf(&dialog);
    ASSERT_GT(shareOfAny(rose, kRoses), 0.004);

    chooseAccent(QStringLiteral("teal"));
    const QImage teal = test::settledScreenPictureOf(&dialog, QStringLiteral("dialog_accent_teal_while_open"));
    EXPECT_GT(shareOfAny(teal, kTeals), 0.004);
    EXPECT_LT(shareOfAny(teal, kRoses), 0.0005);
}
