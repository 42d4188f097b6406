#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/UiTestSupport.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/dialogs/AppConfirmDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QTimer>

#include <functional>

using namespace fendral;
using namespace fendral::ui;

namespace {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        QmlBridge::instance()->settingsService()->setLanguage("en");
        QmlBridge::instance()->settingsService()->setDarkMode(false);
    }

    // Runs the check on the open modal dialog once exec() has started.
    static void whenModalOpens(std::function<void(AppDialog*)> check)
    {
        QTimer::singleShot(0, [check]() {
            fendral::test::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 30000);
            check(qobject_cast<AppDialog*>(QApplication::activeModalWidget()));
        });
    }

    static void pressAt(QWidget* receiver, const QPoint& globalPos)
    {
        const QPointF local = receiver->mapFromGlobal(QPointF(globalPos));
        QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(globalPos), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(receiver, &press);
    }
};

class StickyDialog : public AppDialog {
public:
    bool closesOnOutsideClick() const override { return false; }
};

} // namespace

TEST_F(DialogTest, EmptyButtonTextsBecomeYesAndNoAndConfirmAnswersTrue)
{
    QString confirmText;
    QString cancelText;
    whenModalOpens([&](AppDialog* dialog) {
        auto* confirm = qobject_cast<AppConfirmDialog*>(dialog);
        ASSERT_NE(confirm, nullptr);
        confirmText = confirm->confirmText();
        cancelText = confirm->cancelText();
        QMetaObject::invokeMethod(confirm, "confirm");
    });
    EXPECT_TRUE(AppConfirmDialog::ask(nullptr, "Close", "Leave the workspace?", "", ""));
    EXPECT_EQ(confirmText, "Yes");
    EXPECT_EQ(cancelText, "No");
}

TEST_F(DialogTest, CancelAndEscapeAnswerFalse)
{
    whenModalOpens([](AppDialog* dialog) { QMetaObject::invokeMethod(dialog, "cancel"); });
    EXPECT_FALSE(AppConfirmDialog::ask(nullptr, "t", "m", "Delete", "Keep"));

    whenModalOpens([](AppDialog* dialog) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(dialog, &escape);
    });
    EXPECT_FALSE(AppConfirmDialog::ask(nullptr, "t", "m"));
}

TEST_F(DialogTest, PressOnAnotherWindowRejectsButTheBorderPixelIsInside)
{
    QWidget other;
    other.setGeometry(600, 500, 200, 100);
    other.show();
    bool stillOpenAfterBorderPress = false;
    whenModalOpens([&](AppDialog* dialog) {
        pressAt(dialog, dialog->mapToGlobal(QPoint(dialog->width() - 1, dialog->height() - 1)));
        QCoreApplication::processEvents();
        stillOpenAfterBorderPress = dialog->isVisible();
        pressAt(&other, dialog->mapToGlobal(QPoint(dialog->width() + 5, dialog->height() + 5)));
    });
    EXPECT_FALSE(AppConfirmDialog::ask(nullptr, "t", "m"));
    EXPECT_TRUE(stillOpenAfterBorderPress);
}

TEST_F(DialogTest, ASubclassMayStayOpenOnOutsideClicks)
{
    StickyDialog dialog;
    dialog.resize(100, 100);
    dialog.show();
    pressAt(&dialog, dialog.mapToGlobal(QPoint(300, 300)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DialogTest, AlertKindsAndOkButton)
{
    const std::vector<std::pair<int, QString>> kinds = {
        {0, "info"}, {1, "warning"}, {2, "error"}, {3, "warning"}, {-1, "warning"}};
    for (const auto& [kind, type] : kinds)
        EXPECT_EQ(AppAlertDialog::typeForKind(kind), type) << kind;

    AppAlertDialog dialog("Export", "Saved.", "error", nullptr);
    QQuickItem* root = dialog.view()->rootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->property("iconText").toString(), QString::fromUtf8("×"));
    EXPECT_EQ(root->property("accent").value<QColor>(), QColor("#ef4444"));

    bool closed = false;
    QObject::connect(&dialog, &QDialog::accepted, [&closed] { closed = true; });
    dialog.show();
    QMetaObject::invokeMethod(&dialog, "requestClose");
    EXPECT_TRUE(closed);
}

TEST_F(DialogTest, AlertFollowsTheDarkModeWhileOpen)
{
    QmlBridge::instance()->settingsService()->setDarkMode(true);
    AppAlertDialog dialog("t", "m", "info", nullptr);
    QQuickItem* card = dialog.view()->rootObject()->findChild<QQuickItem*>("card");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->property("color").value<QColor>(), QColor("#1e293b"));
    QmlBridge::instance()->settingsService()->setDarkMode(false);
    EXPECT_EQ(card->property("color").value<QColor>(), QColor("#ffffff"));
}

TEST_F(DialogTest, ShowAlertReturnsWhenClosed)
{
    QString shownMessage;
    whenModalOpens([&](AppDialog* dialog) {
        shownMessage = dialog->property("message").toString();
        QMetaObject::invokeMethod(dialog, "requestClose");
    });
    AppAlertDialog::showAlert(nullptr, "t", "the message", 0);
    EXPECT_EQ(shownMessage, "the message") << "the alert was open with its text until it was closed";
}
