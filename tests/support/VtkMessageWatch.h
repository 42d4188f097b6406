#pragma once

#include <string>
#include <vector>

namespace fendral::test {

// Watches what VTK reports through its error and warning macros and its logger
// (vtkErrorMacro, vtkWarningMacro, vtkGenericWarningMacro, vtkLog(ERROR, ...)), from any
// thread, for the whole test program; the test main installs it once.
// - An error while a test runs fails that test, naming the message and where VTK raised it.
// - A warning is printed with the test it came in; it fails the test only inside a
//   VtkWarningsFail scope.
// - An error that comes while no test runs (a background job outliving its test) is kept for
//   takeVtkErrorsOutsideTests(), which the main uses to fail the program.
// A message VTK hands to an ErrorEvent or WarningEvent observer of its object is not seen:
// that observer is the code's own handling of it.
void installVtkMessageWatch();

// The errors reported while no test ran, each with the test it came after; emptied.
std::vector<std::string> takeVtkErrorsOutsideTests();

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

    const std::string& fragment() const { return m_fragment; }

private:
    friend struct VtkMessageWatchAccess;
    std::string m_fragment;
    int m_seen = 0;
};

// While it lives, VTK's warnings fail the test as well, for code that must give VTK nothing to
// warn about (a cell that is not a triangle, an empty input).
class VtkWarningsFail {
public:
    VtkWarningsFail();
    ~VtkWarningsFail();
    VtkWarningsFail(const VtkWarningsFail&) = delete;
    VtkWarningsFail& operator=(const VtkWarningsFail&) = delete;
};

} // namespace fendral::test
