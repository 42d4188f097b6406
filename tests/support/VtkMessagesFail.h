#pragma once

#include <gtest/gtest.h>

#include <vtkOutputWindow.h>
#include <vtkSmartPointer.h>

#include <string>
#include <vector>

namespace fendral::test {

// Collects VTK's errors and warnings while alive, so a filter refusing its input fails the test.
class VtkMessageCatcher : public vtkOutputWindow {
public:
    static VtkMessageCatcher* New()
    {
        auto* catcher = new VtkMessageCatcher;
        catcher->InitializeObjectBase();
        return catcher;
    }
    vtkTypeMacro(VtkMessageCatcher, vtkOutputWindow);

    void DisplayErrorText(const char* text) override { messages.emplace_back(text ? text : ""); }
    void DisplayWarningText(const char* text) override { messages.emplace_back(text ? text : ""); }
    void DisplayGenericWarningText(const char* text) override { messages.emplace_back(text ? text : ""); }

    std::vector<std::string> messages;
};

// Every message VTK gives while it lives fails the test.
struct VtkMessagesFail {
    vtkSmartPointer<VtkMessageCatcher> catcher = vtkSmartPointer<VtkMessageCatcher>::New();
    vtkSmartPointer<vtkOutputWindow> previous = vtkOutputWindow::GetInstance();
    VtkMessagesFail() { vtkOutputWindow::SetInstance(catcher); }
    ~VtkMessagesFail()
    {
        vtkOutputWindow::SetInstance(previous);
        for (const std::string& message : catcher->messages) {
            ADD_FAILURE() << "VTK reported: " << message;
        }
    }
};

} // namespace fendral::test
