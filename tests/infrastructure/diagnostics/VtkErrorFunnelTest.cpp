/*
 * Checks how VTK messages turn into log events: which ones pass, how their text is cut and that
 * the installed output window feeds the log. The fixture clears the message history and adds its
 * own sink to the shared LogManager, so a test sends messages and reads them back through
 * logged(). The repeat rule is also tested directly, with times passed in.
 */
#include "infrastructure/diagnostics/VtkErrorFunnel.h"

#include "core/logging/ILogger.h"
#include "core/logging/LogManager.h"

#include <gtest/gtest.h>

#include <vtkObject.h>
#include <vtkOutputWindow.h>

#include <mutex>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::diagnostics;

using diagnostics::funnelVtkMessage;
using diagnostics::isNewVtkMessage;
using diagnostics::resetVtkMessageHistory;

namespace {

// Times are in nanoseconds, so 61 * kSecond is just past the minute.
constexpr std::int64_t kSecond = 1000LL * 1000 * 1000;

class RecordingSink : public core::logging::ILogger {
public:
    void log(const QString& event, const core::logging::LogFields& fields) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        records.emplace_back(event, fields.value(QStringLiteral("text")));
    }

    std::mutex mutex;
    std::vector<std::pair<QString, QString>> records;
};

class VtkErrorFunnelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The history outlives a single test; without the reset a text from an earlier test could
        // be dropped as a repeat.
        resetVtkMessageHistory();
        core::logging::LogManager::instance().addSink(&sink, false);
    }
    void TearDown() override { core::logging::LogManager::instance().removeSink(&sink); }

    std::vector<std::pair<QString, QString>> logged()
    {
        // Flushed before the lock is taken, because log() needs the same mutex.
        core::logging::LogManager::instance().flush();
        std::lock_guard<std::mutex> lock(sink.mutex);
        return sink.records;
    }

    RecordingSink sink;
};

} // namespace

TEST_F(VtkErrorFunnelTest, RepeatsWithinAMinuteAreDropped)
{
    EXPECT_TRUE(isNewVtkMessage("a", 0));
    EXPECT_FALSE(isNewVtkMessage("a", 30 * kSecond));
    // Had the repeat at 30 s restarted the window, only 31 s would have passed and this would be
    // dropped. It opens a new window, so 100 s is a repeat again, 39 s in.
    EXPECT_TRUE(isNewVtkMessage("a", 61 * kSecond)) << "logged again once its minute has passed";
    EXPECT_FALSE(isNewVtkMessage("a", 100 * kSecond)) << "repeats do not extend the window";
    EXPECT_TRUE(isNewVtkMessage("b", 100 * kSecond));
}

TEST_F(VtkErrorFunnelTest, ErrorsAndWarningsBecomeLogEventsCutAt300Bytes)
{
    const std::string longText(1000, 'x');
    for (int i = 0; i < 1000; ++i) {
        funnelVtkMessage("vtk_error", "same failure");
    }
    // Dropped although the event name differs: the history goes by text alone. Empty and null
    // texts below leave no record either.
    funnelVtkMessage("vtk_warning", "same failure");
    funnelVtkMessage("vtk_warning", longText.c_str());
    funnelVtkMessage("vtk_error", (longText + "tail").c_str());
    funnelVtkMessage("vtk_error", "");
    funnelVtkMessage("vtk_error", nullptr);

    const auto records = logged();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].first, QStringLiteral("vtk_error"));
    EXPECT_EQ(records[0].second, QStringLiteral("same failure"));
    EXPECT_EQ(records[1].first, QStringLiteral("vtk_warning"));
    EXPECT_EQ(records[1].second.size(), 300) << "texts differing only after byte 300 are one message";
}

TEST_F(VtkErrorFunnelTest, ACutNeverSplitsAUtf8Character)
{
    // Byte 300 is the second byte of "é" (and of the three-byte "€" in the other text).
    funnelVtkMessage("vtk_error", (std::string(299, 'x') + "\xC3\xA9 tail").c_str());
    // 298 + 3 = 301 bytes, so two of the character's three bytes would fit; the cut goes back to
    // 298.
    funnelVtkMessage("vtk_error", (std::string(298, 'y') + "\xE2\x82\xAC tail").c_str());
    const auto records = logged();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].second, QString(299, QLatin1Char('x')));
    EXPECT_EQ(records[1].second, QString(298, QLatin1Char('y')));
}

TEST_F(VtkErrorFunnelTest, InstalledFunnelCatchesVtkErrorMacros)
{
    vtkOutputWindow* previous = vtkOutputWindow::GetInstance();
    // SetInstance() gives up VTK's reference to the old window, so the test holds its own until
    // the window is back in place.
    previous->Register(nullptr);
    diagnostics::installVtkErrorFunnel();
    EXPECT_STREQ(vtkOutputWindow::GetInstance()->GetClassName(), "VtkErrorFunnel");

    vtkOutputWindow::GetInstance()->DisplayErrorText("ERROR: something broke in a filter");
    const auto records = logged();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, QStringLiteral("vtk_error"));

    vtkOutputWindow::SetInstance(previous);
    previous->UnRegister(nullptr);
}
