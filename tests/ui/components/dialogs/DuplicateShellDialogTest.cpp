#include "ui/components/dialogs/DuplicateShellDialog.h"

#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

using namespace fendral;
using namespace fendral::ui;

namespace {

int filledCells(const QString& line)
{
    return int(line.count(QChar(0x2588)));
}

mesh::ShellReport report(bool nested)
{
    mesh::ShellReport r;
    r.shellCount = 2;
    r.hasEnclosedShells = nested;
    r.shells.resize(2);
    r.shells[0].cellCount = 10000;
    r.shells[0].cellFraction = 0.99;
    r.shells[1].cellCount = 100; // 1 % of the main shell
    r.shells[1].cellFraction = 0.01;
    r.shells[1].enclosed = nested;
    return r;
}

class DuplicateShellDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        QmlBridge::instance()->settingsService()->setLanguage("en");
    }
};

TEST_F(DuplicateShellDialogTest, BarsScaleToTheMainShellAndNeverVanish)
{
    const mesh::ShellReport r = report(true);
    const QString main = DuplicateShellDialog::shellLine(0, r.shells[0], 10000);
    const QString tiny = DuplicateShellDialog::shellLine(1, r.shells[1], 10000);
    EXPECT_EQ(filledCells(main), 24);
    EXPECT_EQ(filledCells(tiny), 1);
    EXPECT_EQ(tiny.count(QChar(0x2591)), 23);
    EXPECT_TRUE(main.startsWith(QStringLiteral("#  0  [MAIN]")));
    EXPECT_TRUE(tiny.contains(QStringLiteral("[IN ]")));
    EXPECT_TRUE(tiny.contains(QStringLiteral("  1.0%")));

    QPointer<DuplicateShellDialog> demo = DuplicateShellDialog::showDemo(nullptr);
    auto* list = demo->findChild<QListWidget*>(QStringLiteral("duplicateShellList"));
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(filledCells(list->item(0)->text()), 24);
    EXPECT_EQ(filledCells(list->item(1)->text()), 6);
    EXPECT_EQ(filledCells(list->item(2)->text()), 1);
    EXPECT_FALSE(demo->findChild<QRadioButton*>(QStringLiteral("duplicateShellStrategyA"))->isEnabled());
    demo->findChild<QPushButton*>(QStringLiteral("duplicateShellApply"))->click();
    EXPECT_EQ(demo->result(), QDialog::Accepted);
    EXPECT_EQ(demo->decision(), DuplicateShellDialog::kClosed);
    delete demo.data();
}

TEST_F(DuplicateShellDialogTest, NestedShellsPreselectRemovingThem)
{
    QPointer<DuplicateShellDialog> nested = new DuplicateShellDialog(report(true));
    EXPECT_TRUE(nested->findChild<QRadioButton*>(QStringLiteral("duplicateShellStrategyB"))->isChecked());
    nested->show();
    nested->findChild<QPushButton*>(QStringLiteral("duplicateShellApply"))->click();
    EXPECT_EQ(nested->decision(), DuplicateShellDialog::kRemoveEnclosed);
    delete nested.data();

    QPointer<DuplicateShellDialog> flat = new DuplicateShellDialog(report(false));
    EXPECT_TRUE(flat->findChild<QRadioButton*>(QStringLiteral("duplicateShellStrategyA"))->isChecked());
    flat->findChild<QPushButton*>(QStringLiteral("duplicateShellSkip"))->click();
    EXPECT_EQ(flat->decision(), DuplicateShellDialog::kSkip);
    delete flat.data();

    // Closed with the window's close button: no choice; the dialog deletes itself.
    QPointer<DuplicateShellDialog> closed = new DuplicateShellDialog(report(true));
    closed->show();
    int decision = -1;
    QObject::connect(closed.data(), &QDialog::finished, [&decision, &closed](int) { decision = closed->decision(); });
    closed->close();
    EXPECT_EQ(decision, DuplicateShellDialog::kClosed);
    EXPECT_TRUE(fendral::test::waitUntil([&] { return closed.isNull(); }, 30000));
}

} // namespace
