/*
 * Saves brace designs to disk and loads them again, both as design files with clinical data and as
 * named user templates. Tests write through writeBraceFile, saveUserTemplate or, for damaged
 * input, raw bytes, then read back and compare with sampleDesign(). Failures are told apart by
 * short reason strings such as "format", "empty", "name" and "json". Design files live in a
 * temporary folder of their own, while templates go to the one folder that templatesDirectory()
 * names, so that folder is emptied around each test.
 */
#include "torso/design/BraceDesignFile.h"

#include "torso/design/BraceDesignJson.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace fendral::scoliosis;

namespace {

class BraceDesignFileTest : public ::testing::Test {
protected:
    // The template folder is shared by the tests, unlike dir, so leftovers of an aborted run would
    // otherwise show up in listUserTemplates().
    void SetUp() override { QDir(templatesDirectory()).removeRecursively(); }
    void TearDown() override { QDir(templatesDirectory()).removeRecursively(); }

    // Returns void because ASSERT_TRUE needs that; a failed open ends only this helper, and the
    // calling test goes on. The file is flushed and closed when f leaves scope, so the bytes are
    // there for the reader that follows.
    static void writeBytes(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    static BraceDesign sampleDesign()
    {
        BraceDesign d;
        // A new design starts out not valid, so this has to be set. 7.125 has an exact binary
        // form, which keeps the later == free of rounding questions.
        d.valid = true;
        d.templateId = "night";
        d.correction.lumbarShift = 7.125;
        d.pads.push_back(BracePad{});
        return d;
    }

    QTemporaryDir dir;
};

TEST_F(BraceDesignFileTest, DesignFileRoundTripsDesignAndClinicalData)
{
    ClinicalData clinical;
    clinical.age = 12.5;
    // The first curve has a Cobb angle of 0 and must not survive the round trip; the second, at 28
    // degrees, must.
    clinical.radiographCurves = {RadiographCurve{1, 0.0, 5, 11, 8, true}, RadiographCurve{2, 28.0, 11, 16, 13, false}};
    const QString path = dir.filePath("a.json");
    ASSERT_TRUE(writeBraceFile(path, sampleDesign(), clinical, "P-17"));

    BraceDesign design;
    ClinicalData back;
    QString error;
    ASSERT_TRUE(readBraceFile(path, design, back, &error)) << error.toStdString();
    EXPECT_TRUE(design == sampleDesign());
    ASSERT_EQ(back.radiographCurves.size(), 1u); // the flat curve is gone
    EXPECT_EQ(back.radiographCurves[0].cobb, 28.0);
    EXPECT_EQ(back.age, 12.5);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(root["format"].toString(), "fendral.scoliosis.brace");
    EXPECT_EQ(root["patientRef"].toString(), "P-17");
    // The trailing Z marks the creation time as UTC in ISO 8601 form.
    EXPECT_TRUE(root["created"].toString().endsWith('Z'));
}

TEST_F(BraceDesignFileTest, BadDesignFilesFailWithTheirReasonAndChangeNothing)
{
    const QJsonObject good = braceDesignToJson(sampleDesign());
    QJsonArray manyPads;
    for (int i = 0; i < kMaxBracePads + 1; ++i)
        manyPads.append(QJsonObject{});
    // Each pad is an empty object, which alone would read as a default pad, so only the count, one
    // above kMaxBracePads, can cause the refusal.
    QJsonObject hostile = good;
    hostile["pads"] = manyPads;
    struct Case {
        QByteArray bytes;
        const char* error;
    };
    // The first three inputs hold no root object with a format. The fourth names the template
    // format, which a design file may not carry. A missing design gives the same "empty" as an
    // empty one, since Qt returns an empty object for an absent key. The last is well-formed JSON,
    // but its filler alone is kMaxBraceFileBytes long, so the whole exceeds the limit.
    const Case cases[] = {
        {"", "format"},
        {"not json", "format"},
        {"[1, 2]", "format"},
        {R"({"format": "fendral.scoliosis.brace.template", "design": {"version": 2}})", "format"},
        {R"({"format": "fendral.scoliosis.brace", "design": {}})", "empty"},
        {R"({"format": "fendral.scoliosis.brace"})", "empty"},
        {QJsonDocument(QJsonObject{{"format", "fendral.scoliosis.brace"}, {"design", hostile}}).toJson(), "format"},
        {QByteArray(R"({"format": "fendral.scoliosis.brace", "design": {"version": 2}, "x": ")") +
             QByteArray(kMaxBraceFileBytes, 'a') + "\"}",
         "format"},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath("bad.json");
        writeBytes(path, c.bytes);
        // Both targets start with marker values, so a reader that filled them before finding the
        // error would be noticed.
        BraceDesign design;
        design.templateId = "untouched";
        ClinicalData clinical;
        clinical.age = 9;
        QString error;
        EXPECT_FALSE(readBraceFile(path, design, clinical, &error)) << c.bytes.left(80).constData();
        EXPECT_EQ(error, c.error) << c.bytes.left(80).constData();
        EXPECT_EQ(design.templateId, "untouched");
        EXPECT_EQ(clinical.age, 9);
    }
    BraceDesign design;
    ClinicalData clinical;
    QString error;
    // For a file that cannot be opened only the presence of a reason is checked, not its wording.
    EXPECT_FALSE(readBraceFile(dir.filePath("missing.json"), design, clinical, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(BraceDesignFileTest, LaterVersionAndMissingClinicalStillLoad)
{
    const QString path = dir.filePath("v99.json");
    writeBytes(path, QJsonDocument(QJsonObject{{"format", "fendral.scoliosis.brace"},
                                               {"formatVersion", 99},
                                               {"design", braceDesignToJson(sampleDesign())}})
                         .toJson());
    BraceDesign design;
    ClinicalData clinical;
    // The 40 must be gone after loading: a file without clinical data resets the target to
    // defaults instead of leaving the caller's old values.
    clinical.age = 40;
    ASSERT_TRUE(readBraceFile(path, design, clinical));
    EXPECT_TRUE(design == sampleDesign());
    EXPECT_EQ(clinicalDataToJson(clinical), clinicalDataToJson(ClinicalData{}));
}

TEST_F(BraceDesignFileTest, FailedWriteReportsTheFileErrorAndKeepsTheOldFile)
{
    // The target's folder is a plain file, so the temporary file cannot be made.
    const QString blocker = dir.filePath("blocker");
    writeBytes(blocker, "old");
    QString error;
    EXPECT_FALSE(writeBraceFile(blocker + "/design.json", sampleDesign(), ClinicalData{}, "", &error));
    EXPECT_FALSE(error.isEmpty());
    // The blocking file must still hold its bytes, so the failed write neither replaced nor
    // truncated it.
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
}

TEST_F(BraceDesignFileTest, TemplatesSaveListLoadAndDeleteByTheSanitisedName)
{
    QString error;
    // Outer blanks are trimmed and the slash becomes an underscore, giving "Clinic_A". Inner dots
    // stay, so listing must strip just the final .json from "b.v2.final", while a leading dot is
    // replaced. The expected list is in character code order: C (67), _ (95), b (98).
    ASSERT_TRUE(saveUserTemplate("  Clinic/A  ", sampleDesign(), &error)) << error.toStdString();
    ASSERT_TRUE(saveUserTemplate("b.v2.final", sampleDesign()));
    ASSERT_TRUE(saveUserTemplate(".hidden", sampleDesign()));
    EXPECT_EQ(listUserTemplates(), (QStringList{"Clinic_A", "_hidden", "b.v2.final"}));

    BraceDesign loaded;
    // Loading sanitises the name just as saving does, so callers may pass what the user typed.
    ASSERT_TRUE(loadUserTemplate("  Clinic/A  ", loaded, &error));
    EXPECT_TRUE(loaded == sampleDesign());
    QFile f(QDir(templatesDirectory()).filePath("Clinic_A.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(root["name"].toString(), "Clinic_A");
    EXPECT_EQ(root["format"].toString(), "fendral.scoliosis.brace.template");

    // A template is not a design file.
    ClinicalData clinical;
    EXPECT_FALSE(readBraceFile(f.fileName(), loaded, clinical, &error));
    EXPECT_EQ(error, "format");

    EXPECT_TRUE(deleteUserTemplate("Clinic/A"));
    // The first call removed the file, and deleting a template that is not there reports false.
    EXPECT_FALSE(deleteUserTemplate("Clinic/A"));
    EXPECT_EQ(listUserTemplates(), (QStringList{"_hidden", "b.v2.final"}));
}

TEST_F(BraceDesignFileTest, TemplateNamesAndLoadErrors)
{
    // Names are cut to 60 characters. Each forbidden character, the tab included, becomes one
    // underscore: the six between c and d give six underscores. Both leading dots are replaced,
    // not just the first.
    EXPECT_EQ(sanitizeTemplateName(QString(70, 'x')).size(), 60);
    EXPECT_EQ(sanitizeTemplateName("a:b*c?\"<>|\td"), "a_b_c______d");
    EXPECT_EQ(sanitizeTemplateName("..x"), "__x");
    QString error;
    EXPECT_FALSE(saveUserTemplate("   ", sampleDesign(), &error));
    EXPECT_EQ(error, "name");

    // SetUp removed the folder and QFile does not create one, so it must be made before raw bytes
    // are written into it.
    ASSERT_TRUE(QDir().mkpath(templatesDirectory()));
    writeBytes(QDir(templatesDirectory()).filePath("broken.json"), "{nope");
    BraceDesign d;
    EXPECT_FALSE(loadUserTemplate("broken", d, &error));
    // Unparsable text is "json" for a template, whereas readBraceFile reports "format" for it.
    EXPECT_EQ(error, "json");

    // A design file placed among the templates loads as one.
    ASSERT_TRUE(writeBraceFile(QDir(templatesDirectory()).filePath("copied.json"), sampleDesign(), ClinicalData{}, ""));
    ASSERT_TRUE(loadUserTemplate("copied", d, &error));
    EXPECT_TRUE(d == sampleDesign());
}

} // namespace
