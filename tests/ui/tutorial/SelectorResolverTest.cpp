/*
 * Checks which rectangle SelectorResolver gives for a selector, against a real window that mixes
 * named buttons, buttons with an id property and a loaded QML scene. SetUp builds the column,
 * writes the scene to a temporary folder and loads it, and hands the resolver its root once the
 * window is exposed. Expected values are read from the live layout through rectOf, so they hold
 * whatever position the layout picks. The second test hides the quick widget and then destroys the
 * root, so the order of its steps matters.
 */
#include "ui/tutorial/SelectorResolver.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

using namespace fendral;
using fendral::tutorial::SelectorResolver;

namespace {

// A workspace-like root: buttons in a column and, below them, a quick widget holding named items.
class SelectorResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first QWidget is constructed.
        fendral::test::guiApp();
        root_ = std::make_unique<QWidget>();
        root_->resize(400, 500);
        root_->move(30, 40);
        auto* column = new QVBoxLayout(root_.get());
        column->setContentsMargins(10, 10, 10, 10);
        column->setSpacing(0);

        // The empty button is created first, so a lookup that stopped at the first matching name
        // would return a 0 x 0 rectangle.
        collapsed_ = addButton(column, QStringLiteral("tutorial.apply"));
        collapsed_->setFixedSize(0, 0);
        shown_ = addButton(column, QStringLiteral("tutorial.apply"));
        shown_->setFixedSize(120, 30);
        hiddenById_ = addButton(column, QString());
        hiddenById_->setProperty("tutorialId", QStringLiteral("tutorial.shared"));
        hiddenById_->setFixedSize(100, 20);
        shownById_ = addButton(column, QString());
        shownById_->setProperty("tutorialId", QStringLiteral("tutorial.shared"));
        shownById_->setFixedSize(100, 20);
        unnamed_ = addButton(column, QString());
        unnamed_->setFixedSize(100, 20);

        // A fatal failure in SetUp keeps the test body from running, which is why the tests use
        // quick_ and the scene unchecked.
        ASSERT_TRUE(qml_.isValid());
        const QString path = qml_.filePath(QStringLiteral("Card.qml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\n"
                   "Rectangle { width: 300; height: 200; objectName: \"card\"\n"
                   "  Rectangle { objectName: \"tutorial.shared\"; x: 20; y: 30; width: 50; height: 40 }\n"
                   "  Item { x: 5; y: 7\n"
                   "    Rectangle { objectName: \"tutorial.nested\"; x: 10; y: 11; width: 60; height: 16 } }\n"
                   "  Rectangle { objectName: \"tutorial.invisible\"; visible: false; width: 10; height: 10 }\n"
                   "}\n");
        file.close();
        quick_ = new QQuickWidget(root_.get());
        // The view takes the card's own 300 x 200, so one scene unit is one widget pixel and item
        // positions can be added to the widget's corner.
        quick_->setResizeMode(QQuickWidget::SizeViewToRootObject);
        quick_->setSource(QUrl::fromLocalFile(path));
        ASSERT_NE(quick_->rootObject(), nullptr) << "the test card loads";
        quick_->setFixedSize(300, 200);
        column->addWidget(quick_);
        column->addStretch();

        root_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root_.get()));
        hiddenById_->hide();
        resolver_.root = root_.get();
    }

    // The button becomes a child of root_, which deletes it; the returned pointer must not be used
    // after root_ is reset.
    QPushButton* addButton(QVBoxLayout* column, const QString& name)
    {
        auto* button = new QPushButton(QStringLiteral("x"), root_.get());
        button->setObjectName(name);
        column->addWidget(button);
        return button;
    }

    // Maps to the root and not to the screen, so the window's position of (30, 40) does not enter.
    QRectF rectOf(QWidget* widget) const
    {
        return QRectF(widget->mapTo(root_.get(), QPoint(0, 0)), QSizeF(widget->size()));
    }

    // Declared before root_ and therefore removed after it: the QML file outlives the widget that
    // loaded it.
    QTemporaryDir qml_;
    std::unique_ptr<QWidget> root_;
    QPushButton* collapsed_ = nullptr;
    QPushButton* shown_ = nullptr;
    QPushButton* hiddenById_ = nullptr;
    QPushButton* shownById_ = nullptr;
    QPushButton* unnamed_ = nullptr;
    QQuickWidget* quick_ = nullptr;
    SelectorResolver resolver_;
};

} // namespace

TEST_F(SelectorResolverTest, NamesIdsAndQmlItemsResolveToTheirRectanglesInRootCoordinates)
{
    // The 0 x 0 button of the same name is passed over.
    EXPECT_EQ(resolver_.resolve(QStringLiteral("tutorial.apply")), rectOf(shown_));
    // Makes sure the layout kept the fixed size, so the comparison above is not between two empty
    // rectangles.
    EXPECT_EQ(rectOf(shown_).size(), QSizeF(120, 30));

    const QPointF quickOrigin = rectOf(quick_).topLeft();
    // The offset adds up both levels: 5 + 10 = 15 across and 7 + 11 = 18 down.
    EXPECT_EQ(resolver_.resolve(QStringLiteral("tutorial.nested")),
              QRectF(quickOrigin + QPointF(15, 18), QSizeF(60, 16)))
        << "an item inside an item: the quick widget's corner plus the item's scene position";
    EXPECT_EQ(resolver_.resolve(QStringLiteral("card")), QRectF(quickOrigin, QSizeF(300, 200)));
    EXPECT_TRUE(resolver_.hasTarget(QStringLiteral("card")));
}

TEST_F(SelectorResolverTest, TheFirstCarrierOfAnIdDecidesAndHiddenThingsAreNotFound)
{
    // The hidden first carrier of "tutorial.shared" ends the id step; the QML item of that name
    // answers instead of the second, visible carrier.
    EXPECT_EQ(resolver_.resolve(QStringLiteral("tutorial.shared")),
              QRectF(rectOf(quick_).topLeft() + QPointF(20, 30), QSizeF(50, 40)));
    EXPECT_NE(resolver_.resolve(QStringLiteral("tutorial.shared")), rectOf(shownById_));

    // This item has a size of 10 x 10, so the empty answer comes from its visibility.
    EXPECT_TRUE(resolver_.resolve(QStringLiteral("tutorial.invisible")).isEmpty());
    EXPECT_TRUE(resolver_.resolve(QString()).isEmpty()) << "even though several widgets have no name";
    EXPECT_FALSE(resolver_.hasTarget(QStringLiteral("tutorial.nothing")));
    EXPECT_FALSE(resolver_.hasTarget(QStringLiteral("TUTORIAL.APPLY"))) << "names compare exactly";

    quick_->hide();
    EXPECT_TRUE(resolver_.resolve(QStringLiteral("tutorial.nested")).isEmpty()) << "inside a hidden quick widget";

    // Has to stay last: it deletes the buttons and the quick widget, leaving the fixture's raw
    // pointers dangling.
    root_.reset();
    EXPECT_TRUE(resolver_.resolve(QStringLiteral("tutorial.apply")).isEmpty()) << "the root is gone";
}
