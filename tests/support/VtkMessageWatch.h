#pragma once

#include <string>
#include <vector>

namespace fendral::test {

// Watches what VTK reports through its error and warning macros and its logger
// (vtkErrorMacro, vtkWarningMacro, vtkGenericWarningMacro, vtkLog(ERROR, ...)), from any
// thread, for the whole test program; the test main installs it once.
// - An error or a warning while a test runs fails that test, naming the message and where VTK
//   raised it.
// - A message that comes while no test runs (a background job outliving its test) is kept for
//   takeVtkMessagesOutsideTests(), which the main uses to fail the program.
// A message VTK hands to an ErrorEvent or WarningEvent observer of its object is not seen:
// that observer is the code's own handling of it.
void installVtkMessageWatch();

// The messages reported while no test ran, each with the test it came after; emptied.
std::vector<std::string> takeVtkMessagesOutsideTests();

// For a test that feeds bad input on purpose: while it lives, every VTK error or warning whose
// text contains `fragment` is the expected outcome and fails nothing; when it ends without
// having seen one, the test fails. Other messages are reported as usual.
class ExpectVtkMessage {
public:
    explicit ExpectVtkMessage(std::string fragment);
    ~ExpectVtkMessage();
    ExpectVtkMessage(const ExpectVtkMessage&) = delete;
    ExpectVtkMessage& operator=(const ExpectVtkMessage&) = delete;

    // How many messages it took so far.
    int seen() const;

private:
    friend struct VtkMessageWatchAccess;
    std::string m_fragment;
    int m_seen = 0;
};

} // namespace fendral::test
