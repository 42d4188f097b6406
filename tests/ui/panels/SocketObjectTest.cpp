/*
 * Checks the caption, parent, cursor and layout of a SocketObject, first built with its defaults
 * and then with a parent and a name.
 */
#include "ui/panels/SocketObject.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QVBoxLayout>

using namespace fendral;
using namespace fendral::ui;

namespace {

TEST(SocketObject, OneBorderlessPointingHandButtonCaptionedWithTheSocketName)
{
    fendral::test::guiApp();
    const SocketObject standard;
    EXPECT_EQ(standard.button()->text(), QStringLiteral("SOCKET"));
    EXPECT_EQ(standard.parentWidget(), nullptr);

    // Declared before named, so the child is destroyed first and leaves its parent; the other way
    // round, the parent would delete an object on the stack.
    QWidget page;
    const SocketObject named(&page, "Ø 42 · tibia");
    EXPECT_EQ(named.parentWidget(), &page);
    EXPECT_EQ(named.button()->text(), QString::fromUtf8("Ø 42 · tibia"));
    EXPECT_EQ(named.button()->cursor().shape(), Qt::PointingHandCursor);
    auto* layout = qobject_cast<QVBoxLayout*>(named.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->spacing(), 8);
    EXPECT_EQ(layout->count(), 1);
}

} // namespace
