/*
 * Adds one to a public count at each EndEvent of a window, through an observer set in the
 * constructor and removed in the destructor.
 */
#pragma once

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>

namespace fendral::test {

// Counts the renders of a render window while it lives.
class RenderCounter {
public:
    explicit RenderCounter(vtkRenderWindow* window)
        : window_(window)
    {
        callback_->SetCallback([](vtkObject*, unsigned long, void* self, void*) { ++*static_cast<int*>(self); });
        // The observer writes through this address, so the counter must stay where it was built.
        callback_->SetClientData(&count);
        tag_ = window->AddObserver(vtkCommand::EndEvent, callback_);
    }
    ~RenderCounter() { window_->RemoveObserver(tag_); }
    RenderCounter(const RenderCounter&) = delete;
    RenderCounter& operator=(const RenderCounter&) = delete;

    int count = 0;

private:
    // Held without a reference: the window must outlive the counter.
    vtkRenderWindow* window_;
    vtkSmartPointer<vtkCallbackCommand> callback_ = vtkSmartPointer<vtkCallbackCommand>::New();
    unsigned long tag_ = 0;
};

} // namespace fendral::test
