// Where the tour card goes, from the placement script the card itself runs.
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJSEngine>
#include <QJSValue>

namespace {

class CalloutPlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile file(QStringLiteral(":/qml_ui/FendralTutorial/CalloutPlacement.js"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString script = QString::fromUtf8(file.readAll());
        script.remove(QStringLiteral(".pragma library")); // a QML directive, not JavaScript
        const QJSValue loaded = engine_.evaluate(script);
        ASSERT_FALSE(loaded.isError()) << loaded.toString().toStdString();
    }

    QPoint place(const QString& anchor, int width, int height, int pw, int ph, const QString& avoid = "[]")
    {
        const QJSValue spot = engine_.evaluate(QStringLiteral("place(%1, %2, %3, %4, %5, %6)")
                                                   .arg(anchor)
                                                   .arg(width)
                                                   .arg(height)
                                                   .arg(pw)
                                                   .arg(ph)
                                                   .arg(avoid));
        return QPoint(spot.property("x").toInt(), spot.property("y").toInt());
    }

    QCoreApplication* app_ = fendral::test::guiApp(); // before the engine; the other tests here need widgets
    QJSEngine engine_;
};

QString rect(int x, int y, int w, int h)
{
    return QStringLiteral("{x: %1, y: %2, width: %3, height: %4}").arg(x).arg(y).arg(w).arg(h);
}

} // namespace

TEST_F(CalloutPlacement, TheCardIsSizedFromItsParentWithinItsLimits)
{
    EXPECT_EQ(engine_.evaluate("baseWidth(1280)").toInt(), 360) << "round(307.2) lifted to 360";
    EXPECT_EQ(engine_.evaluate("baseWidth(1800)").toInt(), 432);
    EXPECT_EQ(engine_.evaluate("baseWidth(3000)").toInt(), 460);
    EXPECT_EQ(engine_.evaluate("baseWidth(0)").toInt(), 360);
    EXPECT_EQ(engine_.evaluate("cardWidth(1280, 500)").toInt(), 532) << "a wide footer widens the card";
    EXPECT_EQ(engine_.evaluate("cardWidth(400, 0)").toInt(), 352) << "never wider than the parent less margins";
    EXPECT_EQ(engine_.evaluate("cardWidth(250, 0)").toInt(), 240);
}

TEST_F(CalloutPlacement, TheCardSitsBesideItsTargetAndAwayFromPanels)
{
    // Room on the right: right of the anchor, below it.
    EXPECT_EQ(place(rect(100, 100, 50, 20), 360, 200, 1280, 800), QPoint(174, 144));
    // An anchor near the right edge: the card goes to its left.
    EXPECT_EQ(place(rect(1150, 100, 80, 30), 360, 200, 1280, 800), QPoint(766, 154));
    // Not anchored: centred.
    EXPECT_EQ(place(rect(0, 0, 0, 0), 360, 200, 1280, 800), QPoint(460, 300));
    // The 3D view (over 45 % both ways): its lower right corner...
    EXPECT_EQ(place(rect(0, 0, 1280, 800), 360, 200, 1280, 800), QPoint(896, 576));
    // ...unless a panel is there: then beside that panel.
    const QPoint besidePanel = place(rect(0, 0, 1280, 800), 360, 200, 1280, 800, "[" + rect(900, 500, 380, 300) + "]");
    EXPECT_EQ(besidePanel, QPoint(516, 576));
    // An anchor inside a panel whose right side is free: the first free candidate wins.
    const QPoint inPanel = place(rect(60, 300, 100, 30), 360, 200, 1280, 800, "[" + rect(24, 80, 300, 600) + "]");
    EXPECT_GE(inPanel.x(), 24 + 300) << "the card does not cover the panel holding its target";
}
