/*
 * Converts brace designs, pads and clinical data to JSON and back, with a reader that repairs bad
 * fields instead of refusing them. Tests hand it literals through parse() and read(), then check
 * which fields were clamped, wrapped or left at their defaults. An empty object is the one input
 * here that fails, and it leaves the target as it was. Round trips go through real JSON text and
 * rely on exact equality, so a field lost by the writer, the reader or the comparison shows up.
 */
#include "torso/design/BraceDesignJson.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <functional>

using namespace fendral::scoliosis;

namespace {

// Malformed text yields an empty object, so a typo in a literal makes read() fail with its JSON
// printed rather than crash.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// Uses EXPECT_TRUE because the ASSERT macros cannot be used in a function that returns a value;
// after a failure the caller gets the design as the reader left it.
BraceDesign read(const char* json)
{
    BraceDesign d;
    QString error;
    EXPECT_TRUE(braceDesignFromJson(parse(json), d, &error)) << json;
    return d;
}

TEST(BraceDesignJson, EmptyObjectFailsAndLeavesTheTargetAlone)
{
    BraceDesign d;
    d.templateId = "kept";
    QString error;
    EXPECT_FALSE(braceDesignFromJson(QJsonObject{}, d, &error));
    EXPECT_EQ(error, "empty");
    EXPECT_EQ(d.templateId, "kept");
}

// Arrays are read element by element. In the sector table the "x" keeps that sector's default of
// 0, and the ninth value is dropped because there are eight sectors.
TEST(BraceDesignJson, ReaderClampsAndKeepsDefaultsPerFieldKind)
{
    struct Case {
        const char* json;
        std::function<bool(const BraceDesign&)> holds;
        const char* what;
    };
    // Measures are clamped (a shift of 55 becomes 40), but a choice outside its list falls back to
    // its default: paradigm 3 becomes 0, not 2. Whole-number fields accept 1.0 and ignore 1.5, and
    // strings are not converted to numbers. Angles wrap into the range above -180 up to and
    // including 180: 190 - 360 = -170, and -180 itself becomes 180.
    const Case cases[] = {
        {R"({"version": 3})",
         [](const BraceDesign& d) {
             // A missing "valid" reads as true although a new BraceDesign starts with false; 10 is
             // the default shift.
             return d.version == 3 && d.valid && d.pads.empty() && d.correction.thoracicShift == 10;
         },
         "only a version reads as a valid default design"},
        {R"({"correction": {"thoracicShift": 55}})",
         [](const BraceDesign& d) { return d.correction.thoracicShift == 40; }, "shift clamped"},
        {R"({"correction": {"thoracicShift": "12"}})",
         [](const BraceDesign& d) { return d.correction.thoracicShift == 10; }, "string number keeps default"},
        {R"({"paradigm": 3})", [](const BraceDesign& d) { return d.paradigm == 0; }, "paradigm out of range"},
        {R"({"paradigm": -1})", [](const BraceDesign& d) { return d.paradigm == 0; }, "paradigm negative"},
        {R"({"wearMode": 1.0})", [](const BraceDesign& d) { return d.wearMode == 1; }, "integral double taken"},
        {R"({"paradigm": 1.5})", [](const BraceDesign& d) { return d.paradigm == 0; }, "fraction keeps default"},
        {R"({"straps": {"count": 9}})", [](const BraceDesign& d) { return d.straps.count == 5; },
         "strap count clamped up"},
        {R"({"straps": {"count": -2}})", [](const BraceDesign& d) { return d.straps.count == 0; },
         "strap count clamped down"},
        {R"({"straps": {"count": 2.5}})", [](const BraceDesign& d) { return d.straps.count == 3; },
         "fractional count keeps 3"},
        {R"({"emboss": {"angle": -180}})", [](const BraceDesign& d) { return d.emboss.angle == 180; },
         "-180 wraps to 180"},
        {R"({"emboss": {"angle": 540}})", [](const BraceDesign& d) { return d.emboss.angle == 180; },
         "540 wraps to 180"},
        {R"({"emboss": {"angle": 190}})", [](const BraceDesign& d) { return d.emboss.angle == -170; },
         "190 wraps to -170"},
        {R"({"emboss": {"text": "01234567890123456789012345678901234567890123456789"}})",
         [](const BraceDesign& d) { return d.emboss.text == "0123456789012345678901234567890123456789"; },
         "text cut at 40"},
        {R"({"mouldBlock": {"foam": 2}})", [](const BraceDesign& d) { return d.mouldBlock.foam == 0; },
         "foam 2 reads 0"},
        {R"({"mouldBlock": {"foam": 1}})", [](const BraceDesign& d) { return d.mouldBlock.foam == 1; },
         "foam 1 reads 1"},
        {R"({"appearance": {"rgb": [300, -5]}})",
         [](const BraceDesign& d) {
             // 300 and -5 are clamped to 255 and 0, and the absent third value keeps the default
             // blue of 226.
             return d.appearance.rgb == std::array<int32_t, 3>{255, 0, 226};
         },
         "rgb clamped, missing kept"},
        {R"({"trim": {"upperOffsets": [1, "x", 3, 4, 5, 6, 7, 8, 9]}})",
         [](const BraceDesign& d) { return d.trim.upperOffsets == SectorTable{1, 0, 3, 4, 5, 6, 7, 8}; },
         "sector table"},
        {R"({"valid": false})", [](const BraceDesign& d) { return !d.valid; }, "valid false is kept"},
        {R"({"valid": 0})", [](const BraceDesign& d) { return d.valid; }, "non-boolean valid reads true"},
        {R"({"template": 5})", [](const BraceDesign& d) { return d.templateId.empty(); }, "non-string template"},
        {R"({"pads": [7, {}]})", [](const BraceDesign& d) { return d.pads.size() == 2 && d.pads[0].angle == -40; },
         "non-object pad is a default pad"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(read(c.json))) << c.what << ": " << c.json;
}

TEST(BraceDesignJson, PadReaderClampsWrapsAndChecksRanges)
{
    // Kind 7 is unknown and falls back to 0, while level, width and depth stop at the nearest
    // limit. The angle wraps: 270 - 360 = -90. Group and enabled are absent and keep their
    // defaults.
    const BracePad p = bracePadFromJson(parse(R"({"kind": 7, "level": 25, "width": 2, "depth": -50, "angle": 270})"));
    EXPECT_EQ(p.kind, 0);
    EXPECT_EQ(p.level, 18);
    EXPECT_EQ(p.width, 10);
    EXPECT_EQ(p.depth, -30);
    EXPECT_EQ(p.angle, -90);
    EXPECT_EQ(p.group, 1);
    EXPECT_TRUE(p.enabled);
}

// Values must lie inside the reader's limits, or clamping would make the round trip differ. The
// 17-digit shift would expose lost precision, the non-ASCII texts a wrong encoding, and the mixed
// signs and distinct offsets swapped or dropped elements.
BraceDesign richDesign()
{
    BraceDesign d;
    d.valid = true;
    d.templateId = "user:Clinic A";
    d.paradigm = 2;
    d.correction.thoracicShift = 12.345678901234567;
    d.correction.lockPelvis = false;
    BracePad pad;
    pad.name = "Ünal's pad";
    pad.kind = 2;
    pad.angle = 135.5;
    pad.plateau = 0.9;
    d.pads = {pad, BracePad{}};
    d.trim.upperOffsets = {1, -2, 3, -4, 5, -6, 7, -8};
    d.straps.offsets = {1, 2, 3, 4, 5};
    d.emboss.text = "Ayşe";
    d.emboss.angle = -179.25;
    d.appearance = {{1, 2, 3}, "stars"};
    d.mouldBlock.foam = 1;
    return d;
}

TEST(BraceDesignJson, WriteThenReadThroughTextGivesAnEqualDesign)
{
    // Going through text also covers number formatting and UTF-8. The default design matters
    // because its valid is false: if the writer left that out, the reader would turn it into true.
    for (BraceDesign d : {BraceDesign{}, richDesign()}) {
        const QByteArray text = QJsonDocument(braceDesignToJson(d)).toJson();
        BraceDesign back;
        ASSERT_TRUE(braceDesignFromJson(QJsonDocument::fromJson(text).object(), back));
        EXPECT_TRUE(back == d) << text.constData();
        EXPECT_EQ(back.valid, d.valid);
    }
}

TEST(BraceDesignJson, EqualityFollowsEveryFieldExactly)
{
    const BraceDesign a = richDesign();
    BraceDesign b = a;
    EXPECT_TRUE(a == b);
    // nextafter gives the closest larger double, so equality may not use a tolerance.
    b.correction.thoracicShift = std::nextafter(a.correction.thoracicShift, 100.0);
    EXPECT_FALSE(a == b);
    b = a;
    b.valid = false;
    EXPECT_FALSE(a == b);
    b = a;
    // Only the second pad differs here, so the comparison must go through the pads and not stop at
    // their number or the first one.
    b.pads[1].enabled = false;
    EXPECT_TRUE(a != b);
}

TEST(BraceDesignJson, LayoutKeepsFlareInTrimAndFoamAsInteger)
{
    const QJsonObject o = braceDesignToJson(BraceDesign{});
    EXPECT_TRUE(o["trim"].toObject().contains("flare"));
    EXPECT_TRUE(o["trim"].toObject().contains("flareBand"));
    // Flare belongs to the trim object; a second copy at the top level would be a different
    // layout.
    EXPECT_FALSE(o.contains("flare"));
    // QJsonValue has isDouble for JSON numbers, so this rules out foam being written as true or
    // false.
    EXPECT_TRUE(o["mouldBlock"].toObject()["foam"].isDouble());
    EXPECT_EQ(o["template"].toString(), "");
    EXPECT_EQ(o["appearance"].toObject()["rgb"].toArray().size(), 3);
}

TEST(ClinicalDataJson, ReaderDropsFlatCurvesAndFillsDefaults)
{
    ClinicalData c;
    ASSERT_TRUE(clinicalDataFromJson(parse(R"({"radiographCurves": [{"cobb": 0}, {"cobb": 150, "region": 5}],
        "age": 120, "sex": 3, "risser": 9, "rigoOverride": 2.5, "kyphosis": "x"})"),
                                     c));
    // The curve with Cobb 0 is dropped, so index 0 is the second input curve. Its 150 is clamped
    // to 120, the unknown region 5 falls back to 1, and the missing vertebra levels and side take
    // their defaults.
    ASSERT_EQ(c.radiographCurves.size(), 1u);
    const RadiographCurve& k = c.radiographCurves[0];
    EXPECT_EQ(k.region, 1);
    EXPECT_EQ(k.cobb, 120);
    EXPECT_EQ(k.upper, 5);
    EXPECT_EQ(k.lower, 11);
    EXPECT_EQ(k.apex, 8);
    EXPECT_TRUE(k.convexRight);
    // Age and Risser are clamped to 99 and 5. Sex 3 is no listed choice and reads 0; the
    // fractional override and the text kyphosis keep their default of -1.
    EXPECT_EQ(c.age, 99);
    EXPECT_EQ(c.sex, 0);
    EXPECT_EQ(c.risser, 5);
    EXPECT_EQ(c.rigoOverride, -1);
    EXPECT_EQ(c.kyphosis, -1);

    ClinicalData back;
    // Values the reader has already repaired must pass through another write and read without
    // changing again.
    clinicalDataFromJson(clinicalDataToJson(c), back);
    EXPECT_EQ(clinicalDataToJson(back), clinicalDataToJson(c));
}

} // namespace
