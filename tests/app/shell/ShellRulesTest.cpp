#include "app/shell/WindowGeometry.h"
#include "app/shell/WorkspaceOpening.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::app;

namespace {

TEST(WorkspaceOpening, VariantAndPatientTable)
{
    struct Case {
        const char* patient;
        const char* variant;
        bool training;
        const char* caseKey;
        const char* patientId;
        bool setsCurrentPatient;
        const char* announced;
    };
    const Case cases[] = {
        {"p-1", "", false, "", "p-1", true, "p-1"},
        {"p-1", "cnc", false, "cnc", "p-1", true, "p-1"},
        {"p-1", "training", true, "", "training", false, "training"},
        {"p-1", "training-cnc", true, "cnc", "training", false, "training"},
        {"p-1", "Training-cnc", false, "Training-cnc", "p-1", true, "p-1"},
        {"DEV", "", false, "", "DEV", false, ""},
        {"dev", "training", true, "", "training", false, "training"},
        {"", "", false, "", "", true, ""},
    };
    for (const Case& c : cases) {
        const WorkspaceOpening opening =
            planWorkspaceOpening(QString::fromLatin1(c.patient), QString::fromLatin1(c.variant));
        const std::string where = std::string(c.patient) + "/" + c.variant;
        EXPECT_EQ(opening.training, c.training) << where;
        EXPECT_EQ(opening.caseKey, QString::fromLatin1(c.caseKey)) << where;
        EXPECT_EQ(opening.patientId, QString::fromLatin1(c.patientId)) << where;
        EXPECT_EQ(opening.setsCurrentPatient, c.setsCurrentPatient) << where;
        EXPECT_EQ(opening.announcedPatientId, QString::fromLatin1(c.announced)) << where;
    }
}

TEST(WindowGeometry, AStoredWindowLargerThanTheScreenShrinksOntoIt)
{
    const QRect available(0, 0, 1280, 720);
    EXPECT_EQ(shellgeometry::fitToArea(QRect(0, 0, 1900, 1200), available), QRect(0, 0, 1280, 720));
    EXPECT_EQ(shellgeometry::fitToArea(QRect(300, 200, 1900, 1200), available), QRect(0, 0, 1280, 720));
}

TEST(WindowGeometry, AWindowOffTheAreaMovesBackInside)
{
    const QRect available(100, 50, 1920, 1000);
    EXPECT_EQ(shellgeometry::fitToArea(QRect(1500, 700, 1200, 800), available), QRect(820, 250, 1200, 800));
    EXPECT_EQ(shellgeometry::fitToArea(QRect(-400, -10, 1200, 800), available), QRect(100, 50, 1200, 800));
}

TEST(WindowGeometry, NeverSmallerThanTheMinimumUnlessTheScreenIs)
{
    EXPECT_EQ(shellgeometry::fitToArea(QRect(0, 0, 500, 300), QRect(0, 0, 1920, 1080)).size(), QSize(1024, 600));
    EXPECT_EQ(shellgeometry::fitToArea(QRect(0, 0, 500, 300), QRect(0, 0, 800, 480)).size(), QSize(800, 480));
}

TEST(WindowGeometry, TheFirstPlacementCoversMostOfTheScreenCentred)
{
    EXPECT_EQ(shellgeometry::defaultWindowRect(QRect(0, 0, 1920, 1080)), QRect(172, 97, 1574, 885));
    EXPECT_EQ(shellgeometry::defaultWindowRect(QRect(0, 0, 1000, 600)).size(), QSize(1024, 600));
}

} // namespace
