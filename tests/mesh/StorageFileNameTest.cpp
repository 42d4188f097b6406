/*
 * Checks that storageFileName() turns a name into plain ASCII letters, digits and a few signs
 * while keeping its extension.
 */
#include "mesh/StorageFileName.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::mesh;

TEST(StorageFileName, MakesNamesSafeForStorage)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    // Where nothing usable is left before the dot, as in "___.ply", the base becomes "file" and
    // the extension stays.
    const Case cases[] = {
        {"Kafa Taraması İlk.ply", "Kafa_Taramasi_Ilk.ply"},
        {"Taş.ply", "Tas.ply"},
        {"%%%.vtp", "file.vtp"},
        {"scan", "scan"},
        {"Ørsted Æbel ßtraße.stl", "Orsted_AEbel_sstrasse.stl"},
        {"Łódź Œuvre þing ðorn Đ.obj", "Lodz_OEuvre_thing_dorn_D.obj"},
        {"éèê-à_ü.1.vtp", "eee-a_u.1.vtp"},
        {"___.ply", "file.ply"},
        {"头像.ply", "file.ply"},
        {"tab\there.ply", "tab_here.ply"},
        {"", "file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storageFileName(QString::fromUtf8(c.name)), c.expected) << c.name;
    }
}
