/*
 * Both functions hook a vtkCallbackCommand onto the filter's ProgressEvent and hand over the
 * caller's object as client data, uncopied. The matching callback casts that pointer back to its
 * type.
 */
#include "geometry/volume/VtkFilterCancel.h"

#include <vtkAlgorithm.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkSmartPointer.h>

namespace fendral::geometry::volume {

namespace {

void onFilterProgress(vtkObject* caller, unsigned long, void* clientData, void*)
{
    // The cast must match the type abortWhenCancelled stores, since a void pointer carries no type
    // to check.
    const auto* cancel = static_cast<const std::atomic<bool>*>(clientData);
    if (cancel->load())
        static_cast<vtkAlgorithm*>(caller)->SetAbortExecute(1);
}

void onFilterProgressReport(vtkObject*, unsigned long, void* clientData, void* callData)
{
    // ProgressEvent passes its fraction as a pointer to double; a null pointer is reported as 0.0.
    const auto* progress = static_cast<const std::function<void(double)>*>(clientData);
    (*progress)(callData ? *static_cast<const double*>(callData) : 0.0);
}

} // namespace

void abortWhenCancelled(vtkAlgorithm* filter, const std::atomic<bool>* cancel)
{
    if (filter == nullptr || cancel == nullptr)
        return;
    auto callback = vtkSmartPointer<vtkCallbackCommand>::New();
    callback->SetCallback(onFilterProgress);
    callback->SetClientData(const_cast<std::atomic<bool>*>(cancel));
    // The filter takes its own reference, so the command survives the local smart pointer.
    filter->AddObserver(vtkCommand::ProgressEvent, callback);
}

void reportFilterProgress(vtkAlgorithm* filter, const std::function<void(double)>& progress)
{
    if (filter == nullptr || !progress)
        return;
    auto callback = vtkSmartPointer<vtkCallbackCommand>::New();
    callback->SetCallback(onFilterProgressReport);
    callback->SetClientData(const_cast<std::function<void(double)>*>(&progress));
    filter->AddObserver(vtkCommand::ProgressEvent, callback);
}

} // namespace fendral::geometry::volume
