/*
 * Checks the text rules behind the mesh export dialog as plain string functions, without opening a
 * dialog. One function maps the format stored in the settings to the filter shown first, the other
 * completes the typed path from the chosen filter. Both fall back to PLY when they do not
 * recognise their input.
 */
#include "ui/MeshFileDialog.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::ui;

TEST(MeshFileDialog, TheDialogPreselectsTheSettingsFormatAndATypedExtensionWinsOverTheChosenFilter)
{
    EXPECT_EQ(MeshFileDialog::modelExportFilters(),
              QStringLiteral("PLY Files (*.ply);;STL Files (*.stl);;OBJ Files (*.obj);;VTP Files (*.vtp)"));
    // Formats are matched exactly, including case: "stl" without its suffix and "OBJ" in capitals
    // both end up at PLY, as does an empty setting.
    const struct {
        const char* format;
        const char* filter;
    } preselected[] = {{"ply-bin", "PLY Files (*.ply)"}, {"ply-ascii", "PLY Files (*.ply)"},
                       {"stl-bin", "STL Files (*.stl)"}, {"stl", "PLY Files (*.ply)"},
                       {"obj", "OBJ Files (*.obj)"},     {"OBJ", "PLY Files (*.ply)"},
                       {"", "PLY Files (*.ply)"}};
    for (const auto& row : preselected) {
        EXPECT_EQ(MeshFileDialog::preselectedModelFilter(QString::fromUtf8(row.format)), QString::fromUtf8(row.filter))
            << row.format;
    }
    // Only a known mesh extension on the last path component counts as typed, in either case. So
    // "scan.v2" gains ".stl", and a folder named "case.stl" does not stop "scan" from gaining
    // ".obj".
    const struct {
        const char* path;
        const char* filter;
        const char* expected;
    } chosen[] = {
        {"/p/scan", "VTP Files (*.vtp)", "/p/scan.vtp"},
        {"/p/scan.ply", "VTP Files (*.vtp)", "/p/scan.ply"},
        {"/p/helmet.stl", "PLY Files (*.ply)", "/p/helmet.stl"}, // the typed format, not the filter's
        {"/p/limb_shell.PLY", "STL Files (*.stl)", "/p/limb_shell.PLY"},
        {"/p/.stl", "PLY Files (*.ply)", "/p/.stl.ply"}, // a name that is only an extension keeps it
        {"/p/scan.v2", "STL Files (*.stl)", "/p/scan.v2.stl"},
        {"/p/case.stl/scan", "OBJ Files (*.obj)", "/p/case.stl/scan.obj"},
        {"/p/SCAN.STL", "STL Files (*.stl)", "/p/SCAN.STL"},
        {"/p/scan.obj", "OBJ Files (*.obj)", "/p/scan.obj"},
        {"/p/scan", "PLY Files (*.ply)", "/p/scan.ply"},
        {"/p/scan", "stl files", "/p/scan.ply"}, // the filter's prefix is case-sensitive
    };
    for (const auto& row : chosen) {
        EXPECT_EQ(MeshFileDialog::withFilterExtension(QString::fromUtf8(row.path), QString::fromUtf8(row.filter)),
                  QString::fromUtf8(row.expected))
            << row.path << " / " << row.filter;
    }
}
