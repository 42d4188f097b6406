/*
 * Routes each VTK message at warning level or worse to one of three ends: an expectation that
 * claims it, a failure of the running test, or a list kept for later. The callback may run on any
 * thread, so it only records under the mutex of one shared state, and the GoogleTest listener
 * turns the records into failures when the test ends. Installation has to come before the tests
 * run, since it hooks up both the VTK callback and the listener.
 */
#include "support/VtkMessageWatch.h"

#include <gtest/gtest.h>

#include <vtkLogger.h>

#include <algorithm>
#include <mutex>

namespace fendral::test {

namespace {

constexpr const char* kCallbackId = "fendral-test-vtk-watch";

struct Reported {
    bool error = false;
    std::string where;
    std::string text;
};

struct Watch {
    // Guards every other field here, and the m_seen counter of each registered expectation.
    std::mutex mutex;
    bool inTest = false;
    // Used in the text of messages kept outside tests, so one that arrives before the first test
    // still has a place to name.
    std::string lastTest = "the start of the program";
    std::vector<Reported> duringTest;
    std::vector<std::string> outsideTests;
    std::vector<ExpectVtkMessage*> expected;
};

Watch& watch()
{
    // Never destroyed: VTK may report from a thread or a destructor until the process ends.
    static auto* instance = new Watch;
    return *instance;
}

std::string testName(const ::testing::TestInfo& info)
{
    return std::string(info.test_suite_name()) + "." + info.name();
}

} // namespace

struct VtkMessageWatchAccess {
    static bool take(ExpectVtkMessage* expectation, const std::string& text)
    {
        if (text.find(expectation->m_fragment) == std::string::npos)
            return false;
        ++expectation->m_seen;
        return true;
    }
};

namespace {

void onVtkLog(void*, const vtkLogger::Message& message)
{
    Reported reported;
    // VTK's verbosity numbers fall as severity rises, so "at most ERROR" covers errors and
    // anything graver; what remains of the callback's range is warnings.
    reported.error = message.verbosity <= vtkLogger::VERBOSITY_ERROR;
    reported.text = message.message ? message.message : "";
    reported.where = std::string(message.filename ? message.filename : "?") + ":" + std::to_string(message.line);

    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    // The first expectation registered that matches takes the message and ends the search. If two
    // live expectations match the same text, only the earlier one counts it.
    for (ExpectVtkMessage* expectation : w.expected) {
        if (VtkMessageWatchAccess::take(expectation, reported.text))
            return;
    }
    if (!w.inTest) {
        w.outsideTests.push_back(std::string(reported.error ? "error" : "warning") + " after " + w.lastTest + ": " +
                                 reported.text + " (" + reported.where + ")");
        return;
    }
    w.duringTest.push_back(std::move(reported));
}

class VtkMessageListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        Watch& w = watch();
        std::lock_guard<std::mutex> lock(w.mutex);
        w.inTest = true;
        w.duringTest.clear();
    }

    // GoogleTest calls the listeners' OnTestEnd in reverse order, so this runs before the
    // result printer and a failure added here is printed with the test.
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        std::vector<Reported> reported;
        {
            Watch& w = watch();
            std::lock_guard<std::mutex> lock(w.mutex);
            w.inTest = false;
            w.lastTest = testName(info);
            // Swapped out under the lock and reported after it is released, so threads logging
            // through VTK don't wait for GoogleTest's reporting.
            reported.swap(w.duringTest);
        }
        for (const Reported& message : reported) {
            ADD_FAILURE() << (message.error ? "VTK error: " : "VTK warning: ") << message.text << " ("
                          << message.where << ")";
        }
    }
};

} // namespace

void installVtkMessageWatch()
{
    // A second call does nothing, which keeps a second listener from being appended.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    vtkLogger::AddCallback(kCallbackId, onVtkLog, nullptr, vtkLogger::VERBOSITY_WARNING);
    ::testing::UnitTest::GetInstance()->listeners().Append(new VtkMessageListener);
}

std::vector<std::string> takeVtkMessagesOutsideTests()
{
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    std::vector<std::string> errors;
    errors.swap(w.outsideTests);
    return errors;
}

ExpectVtkMessage::ExpectVtkMessage(std::string fragment)
    : m_fragment(std::move(fragment))
{
    Watch& w = watch();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.expected.push_back(this);
}

ExpectVtkMessage::~ExpectVtkMessage()
{
    int seenHere = 0;
    {
        Watch& w = watch();
        std::lock_guard<std::mutex> lock(w.mutex);
        // Once the pointer is gone from the list, the callback can no longer reach this object.
        // The count is copied under the same lock, so the check below needs none.
        w.expected.erase(std::remove(w.expected.begin(), w.expected.end(), this), w.expected.end());
        seenHere = m_seen;
    }
    if (seenHere == 0)
        ADD_FAILURE() << "VTK reported nothing containing \"" << m_fragment << "\"";
}

int ExpectVtkMessage::seen() const
{
    std::lock_guard<std::mutex> lock(watch().mutex);
    return m_seen;
}

} // namespace fendral::test
