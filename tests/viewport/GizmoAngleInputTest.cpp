#include "support/TestEnvironment.h"
#include "viewport/GizmoAngleInputBox.h"
#include "viewport/GizmoAngleInputRules.h"
#include "viewport/GizmoAngleTargetRegistry.h"
#include "viewport/GizmoAxisColor.h"
#include "viewport/IGizmoAngleTarget.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::viewport;

namespace {

// A target that records what the box asks of it.
class RecordingTarget : public IGizmoAngleTarget {
public:
    std::vector<AngleField> angleFields() const override
    {
        if (!showGizmo) {
            return {};
        }
        return {{0, "X", angle, -360.0, 360.0, gizmoAxisColor(0)}, {1, "Y", 5.0, -90.0, 90.0, gizmoAxisColor(1)}};
    }
    int activeAxis() const override { return axis; }
    bool anchorDisplayPosition(int& x, int& y) const override
    {
        x = anchorX;
        y = anchorY;
        return hasAnchor;
    }
    void beginAngleEdit(int a) override { calls.push_back("begin " + std::to_string(a)); }
    void setAngle(int a, double degrees) override
    {
        calls.push_back("set " + std::to_string(a) + " " + std::to_string(degrees));
        angle = degrees;
    }
    void endAngleEdit(int a, bool commit) override
    {
        calls.push_back("end " + std::to_string(a) + (commit ? " commit" : " cancel"));
    }

    bool showGizmo = true;
    int axis = 0;
    double angle = 20.0;
    int anchorX = 300;
    int anchorY = 200;
    bool hasAnchor = true;
    std::vector<std::string> calls;
};

class GizmoAngleBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_VIEWPORT_APP();
        parent = std::make_unique<QWidget>();
        parent->resize(1000, 600);
        parent->show();
        box = new GizmoAngleInputBox(parent.get());
    }
    void TearDown() override { GizmoAngleTargetRegistry::instance().releaseTarget(&target); }

    // Without a window manager activation can lag under load; make the window active
    // directly and wait for the edit to start rather than assume it did.
    [[nodiscard]] bool focusEdit()
    {
        QApplication::setActiveWindow(parent.get());
        box->valueEdit()->setFocus(Qt::MouseFocusReason);
        return fendral::test::waitUntil([this]() { return box->editing(); }, 30000);
    }

    void type(const QString& text)
    {
        box->valueEdit()->selectAll();
        QTest::keyClicks(box->valueEdit(), text);
    }

    RecordingTarget target;
    std::unique_ptr<QWidget> parent;
    GizmoAngleInputBox* box = nullptr;
};

} // namespace

TEST(GizmoAngleInputRules, ParsingTable)
{
    struct Case {
        const char* text;
        bool hasValue;
        double value;
    };
    const Case cases[] = {
        {"12,5", true, 12.5}, {" 12.5 ", true, 12.5}, {"-", false, 0},      {".", false, 0},   {"", false, 0},
        {"abc", false, 0},    {"400", true, 360},     {"-720", true, -360}, {"inf", false, 0}, {"-0.25", true, -0.25},
    };
    for (const Case& c : cases) {
        const std::optional<double> value = parseAngleText(QString::fromLatin1(c.text), -360.0, 360.0);
        EXPECT_EQ(value.has_value(), c.hasValue) << c.text;
        if (value && c.hasValue) {
            EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
        }
    }
}

TEST(GizmoAngleInputRules, PlacementAndLabelColour)
{
    EXPECT_EQ(angleBoxPosition(10, 10, 1.0, 1000, 600, 90, 30), QPoint(8, 542));
    EXPECT_EQ(angleBoxPosition(800, 10, 2.0, 1000, 600, 90, 30), QPoint(355, 547)) << "device pixels count half";
    EXPECT_EQ(angleBoxPosition(1990, 1190, 1.0, 1000, 600, 90, 30), QPoint(902, 8)) << "clamped inside";
    EXPECT_EQ(angleLabelColour(gizmoAxisColor(0), false), QStringLiteral("#962c2c"));
    EXPECT_EQ(angleLabelColour(gizmoAxisColor(0), true), QStringLiteral("#f24747"));
}

TEST_F(GizmoAngleBox, FollowsTheActiveTargetAboveItsAnchor)
{
    EXPECT_TRUE(box->isHidden());
    GizmoAngleTargetRegistry::instance().setActiveTarget(&target);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->axisLabel()->text(), QStringLiteral("X"));
    EXPECT_EQ(box->y() + box->height(), 600 - 200 - 18) << "the box's lower edge sits 18 px above the anchor";

    target.axis = 1;
    box->refresh();
    EXPECT_EQ(box->axisLabel()->text(), QStringLiteral("Y"));

    target.hasAnchor = false;
    box->refresh();
    EXPECT_TRUE(box->isHidden());
    target.hasAnchor = true;
    target.showGizmo = false;
    box->refresh();
    EXPECT_TRUE(box->isHidden());
    EXPECT_EQ(box->axis(), -1);

    target.showGizmo = true;
    box->refresh();
    EXPECT_TRUE(box->isVisible());
    GizmoAngleTargetRegistry::instance().releaseTarget(&target);
    EXPECT_TRUE(box->isHidden());
}

TEST_F(GizmoAngleBox, TypedValuePreviewsThenCommitsOnReturn)
{
    GizmoAngleTargetRegistry::instance().setActiveTarget(&target);
    ASSERT_TRUE(focusEdit());
    ASSERT_TRUE(box->editing());
    type(QStringLiteral("12.5"));
    ASSERT_TRUE(box->previewTimer()->isActive());
    EXPECT_EQ(box->previewTimer()->interval(), 80);
    ASSERT_TRUE(fendral::test::waitUntil([this]() { return target.angle == 12.5; }, 30000));

    QTest::keyClick(box->valueEdit(), Qt::Key_Return);
    EXPECT_FALSE(box->editing());
    ASSERT_GE(target.calls.size(), 3u);
    EXPECT_EQ(target.calls.front(), "begin 0");
    EXPECT_EQ(target.calls.back(), "end 0 commit");
    EXPECT_DOUBLE_EQ(target.angle, 12.5);
}

TEST_F(GizmoAngleBox, UnfinishedTextCommitsTheStartAngle)
{
    GizmoAngleTargetRegistry::instance().setActiveTarget(&target);
    ASSERT_TRUE(focusEdit());
    type(QStringLiteral("-"));
    QTest::qWait(150);
    EXPECT_DOUBLE_EQ(target.angle, 20.0) << "\"-\" previews nothing";
    QTest::keyClick(box->valueEdit(), Qt::Key_Return);
    EXPECT_FALSE(box->editing()) << "Return commits even though the validator holds the text back";
    EXPECT_EQ(target.calls.back(), "end 0 commit");
    EXPECT_DOUBLE_EQ(target.angle, 20.0);
}

TEST_F(GizmoAngleBox, EscapeRestoresTheStartAngle)
{
    GizmoAngleTargetRegistry::instance().setActiveTarget(&target);
    ASSERT_TRUE(focusEdit());
    type(QStringLiteral("30"));
    ASSERT_TRUE(fendral::test::waitUntil([this]() { return target.angle == 30.0; }, 30000));
    QTest::keyClick(box->valueEdit(), Qt::Key_Escape);
    EXPECT_FALSE(box->editing());
    EXPECT_DOUBLE_EQ(target.angle, 20.0);
    EXPECT_EQ(target.calls.back(), "end 0 cancel");
    EXPECT_FALSE(box->valueEdit()->hasFocus());
}

TEST_F(GizmoAngleBox, TargetChangeWhileEditingDropsTheEdit)
{
    GizmoAngleTargetRegistry::instance().setActiveTarget(&target);
    ASSERT_TRUE(focusEdit());
    RecordingTarget other;
    GizmoAngleTargetRegistry::instance().setActiveTarget(&other);
    EXPECT_FALSE(box->editing());
    EXPECT_EQ(box->target(), &other);
    for (const std::string& call : target.calls) {
        EXPECT_EQ(call.rfind("end", 0), std::string::npos) << "the old target gets no end call";
    }
    GizmoAngleTargetRegistry::instance().releaseTarget(&other);
}

TEST_F(GizmoAngleBox, DarkModeRestyles)
{
    EXPECT_TRUE(box->darkMode());
    box->setDarkMode(false);
    EXPECT_TRUE(box->styleSheet().contains(QStringLiteral("#ffffff")));
    EXPECT_TRUE(box->unitLabel()->styleSheet().contains(QStringLiteral("#64748b")));
}
