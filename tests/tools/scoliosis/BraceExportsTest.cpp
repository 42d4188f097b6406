/*
 * Checks the files written beside an exported brace surface: their names, the trim-line table, the
 * binary STL and the plan text. The table and text tests fill a ManufacturingPlan by hand, check
 * the returned content first, then write it to a temporary folder and read the bytes back. The STL
 * test checks the file size and also reads the triangles back through VTK. Each writer is also
 * given a target or input it must refuse by returning false.
 */
#include "tools/scoliosis/BraceExports.h"

#include "core/i18n/Lang.h"
#include "support/BraceShellSurfaces.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vtkPolyData.h>
#include <vtkSTLReader.h>

using namespace fendral::tools::scoliosis;
using fendral::scoliosis::ManufacturingPlan;

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with content or a size that is not empty. It is opened without the Text flag, so line ends come
// back as they are on disk.
QByteArray readExported(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(BraceExports, FilesBesideTheStlTakeItsBaseAndTheLanguagesSuffix)
{
    fendral::test::coreApp();
    using fendral::core::Lang::sFor;
    EXPECT_EQ(siblingExportPath("C:/x/a.stl", sFor("en", "scg_file_trim_csv_suffix")), "C:/x/a_trim_line.csv");
    EXPECT_EQ(siblingExportPath("C:/x/a.stl", sFor("en", "scg_file_plan_txt_suffix")), "C:/x/a_production_plan.txt");
    EXPECT_EQ(siblingExportPath("C:/x/a.stl", sFor("it", "scg_file_trim_csv_suffix")), "C:/x/a_linea_rifilatura.csv");
    EXPECT_EQ(siblingExportPath("C:/x/a.stl", sFor("tr", "scg_file_trim_csv_suffix")), "C:/x/a_kesim_hatti.csv");
    EXPECT_EQ(siblingExportPath("a.st", "_p.txt"), "a.st_p.txt"); // under 5 characters: kept whole
}

TEST(BraceExports, TrimLineNumbersAndRows)
{
    // Six significant digits with trailing zeros dropped: 123.4567 becomes 123.457. The exponent
    // form starts below 0.0001 and, at the other end, when six digits cannot hold the whole part,
    // as with 1234567.
    const std::pair<double, const char*> numbers[] = {{123.4567, "123.457"},      {80.0, "80"},      {0.5, "0.5"},
                                                      {-12.25, "-12.25"},         {0.0, "0"},        {1e-5, "1e-05"},
                                                      {1234567.0, "1.23457e+06"}, {0.0001, "0.0001"}};
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(trimLineNumber(value), QString::fromLatin1(text)) << value;

    ManufacturingPlan plan;
    // Each row brings its own leading newline, so an empty plan is the bare header and the last
    // row ends without a newline.
    EXPECT_EQ(trimLineCsv(plan), QByteArray("line,x_mm,y_mm,z_mm"));
    plan.upperLine = {{1.0, 2.5, 123.4567}, {80.0, 0.0, 3.0}};
    plan.lowerLine = {{-1.0, 0.5, 7.0}};
    EXPECT_EQ(trimLineCsv(plan), QByteArray("line,x_mm,y_mm,z_mm\nupper,1,2.5,123.457\nupper,80,0,3\nlower,-1,0.5,7"));

    QTemporaryDir dir;
    const QString path = dir.filePath("a_trim_line.csv");
    ASSERT_TRUE(writeTrimLineCsv(plan, path));
    EXPECT_EQ(readExported(path), trimLineCsv(plan));
    // The writer does not create missing folders; it reports failure.
    EXPECT_FALSE(writeTrimLineCsv(plan, dir.filePath("missing/folder/a.csv")));
}

TEST(BraceExports, ShellStlReadsBackWithTheSameTriangles)
{
    fendral::test::coreApp();
    QTemporaryDir dir;
    auto surface = fendral::testing::cylinderArc(120.0, 300.0, 180.0, 40, 20);
    const QString path = dir.filePath("brace.stl");
    ASSERT_TRUE(writeBinaryStl(path, surface));
    // An 80-byte header and a 4-byte count make 84, then 50 bytes follow for each triangle. Cells
    // equal triangles only because the surface is already triangulated.
    EXPECT_EQ(readExported(path).size(), 84 + 50 * surface->GetNumberOfCells()); // binary layout
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(path.toUtf8().constData());
    reader->Update();
    // The reader merges equal points and drops triangles that collapse, so an equal count also
    // shows that none did.
    EXPECT_EQ(reader->GetOutput()->GetNumberOfCells(), surface->GetNumberOfCells());

    // The path still holds the good file from above, so a refusal must come before that file is
    // opened and truncated.
    EXPECT_FALSE(writeBinaryStl(path, vtkSmartPointer<vtkPolyData>::New()));
    EXPECT_FALSE(writeBinaryStl(dir.filePath("brace.ply"), surface));
    EXPECT_FALSE(QFile::exists(dir.filePath("brace.ply")));
    EXPECT_EQ(readExported(path).size(), 84 + 50 * surface->GetNumberOfCells()); // the earlier file stays
}

TEST(BraceExports, PlanTextNamesTheFitAndTheSheetOrItsAbsence)
{
    fendral::test::coreApp();
    using fendral::core::Lang::s;
    ManufacturingPlan plan;
    plan.ok = true;
    plan.sizeX = 300.0;
    plan.fits = true;
    plan.fitsRotated = true;
    plan.layers = 2;
    plan.thermoformable = false;
    fendral::scoliosis::BraceDesign design;
    design.mouldBlock.foam = 1;
    const QString text = QString::fromStdString(manufacturingPlanText(plan, design));
    EXPECT_TRUE(text.endsWith(s("scs_mfg_not_thermoformable"))) << text.toStdString();
    EXPECT_TRUE(text.contains(s("scs_mfg_fits_rotated")));
    EXPECT_TRUE(text.contains(s("scs_mfg_foam_eps")));
    EXPECT_FALSE(text.contains(s("scs_mfg_watertight"))); // no solid: no volume line
    // A percent sign left in the text would be a placeholder that never got its value.
    EXPECT_FALSE(text.contains(QLatin1Char('%'))) << text.toStdString();

    plan.thermoformable = true;
    plan.fits = false;
    plan.solid = fendral::testing::cylinderArc(10.0, 10.0, 360.0, 8, 2);
    // 12345 / 1000 = 12.345, shown as 12.3.
    plan.mouldVolume = 12345.0;
    const QString withSheet = QString::fromStdString(manufacturingPlanText(plan, design));
    EXPECT_TRUE(withSheet.contains(s("scs_mfg_not_fit")));
    EXPECT_TRUE(withSheet.contains(QStringLiteral("12.3"))); // litres, one decimal
    EXPECT_FALSE(withSheet.contains(s("scs_mfg_not_thermoformable")));
    // The solid adds the volume line; the sheet wording takes the place of the not-thermoformable
    // line, so the total grows by one.
    EXPECT_EQ(withSheet.count(QLatin1Char('\n')), text.count(QLatin1Char('\n')) + 1);

    QTemporaryDir dir;
    ASSERT_TRUE(writePlanText(withSheet.toStdString(), dir.filePath("plan.txt")));
    EXPECT_EQ(QString::fromUtf8(readExported(dir.filePath("plan.txt"))), withSheet);
    EXPECT_FALSE(writePlanText("x", dir.filePath("no/such/plan.txt")));
}
