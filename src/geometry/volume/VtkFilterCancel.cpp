#include "geometry/volume/VtkFilterCancel.h"

#include <vtkAlgorithm.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkSmartPointer.h>

namespace fendral::geometry::volume {

namespace {

void onFilterProgress(vtkObject* caller, unsigned long, void* clientData, void*)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(clientData);
    if (cancel->load())
        static_cast<vtkAlgorithm*>(caller)->SetAbortExecute(1);
}

} // namespace

void abortWhenCancelled(vtkAlgorithm* filter, const std::atomic<bool>* cancel)
{
    if (filter == nullptr || cancel == nullptr)
        return;
    auto callback = vtkSmartPointer<vtkCallbackCommand>::New();
    callback->SetCallback(onFilterProgress);
    callback->SetClientData(const_cast<std::atomic<bool>*>(cancel));
    filter->AddObserver(vtkCommand::ProgressEvent, callback);
}

} // namespace fendral::geometry::volume
