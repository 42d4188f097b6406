#pragma once

#include <vtkOutputWindow.h>

#include <cstdint>
#include <string>

namespace fendral::diagnostics {

// VTK's output window replaced so that every VTK error and warning becomes the log event
// "vtk_error" or "vtk_warning" with the field "text" (its first 300 bytes, never splitting a
// UTF-8 character); the same text
// is logged at most once per 60 seconds. Other output keeps VTK's behaviour. Thread-safe:
// VTK may report from its worker threads.
class VtkErrorFunnel : public vtkOutputWindow {
public:
    static VtkErrorFunnel* New();
    vtkTypeMacro(VtkErrorFunnel, vtkOutputWindow);

    void DisplayErrorText(const char* text) override;
    void DisplayWarningText(const char* text) override;

protected:
    VtkErrorFunnel() = default;
    ~VtkErrorFunnel() override = default;
};

// Makes a new funnel VTK's output window; VTK holds the only reference.
void installVtkErrorFunnel();

// Logs the text under the event name unless it is empty or was logged in the last minute.
void funnelVtkMessage(const char* eventName, const char* text);

// The duplicate test: true when the (already cut) text was not seen in the 60 s before
// nowNs, recording it then. Texts are keyed by their 64-bit FNV-1a hash.
bool isNewVtkMessage(const std::string& text, std::int64_t nowNs);

// Forgets every recorded text (tests).
void resetVtkMessageHistory();

} // namespace fendral::diagnostics
