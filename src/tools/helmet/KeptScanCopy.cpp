/*
 * Replaces the kept copy only when the surface or its modification time differs; a worker still
 * holding the earlier copy keeps it alive through its shared pointer.
 */
#include "tools/helmet/KeptScanCopy.h"

#include "mesh/DeepCopyPolyData.h"

namespace fendral::tools::helmet {

std::shared_ptr<KeptScanCopy> KeptScanCopies::of(vtkPolyData* working)
{
    if (!working)
        return nullptr;
    if (!kept_ || !kept_->describes(working)) {
        auto fresh = std::make_shared<KeptScanCopy>();
        fresh->source = working;
        fresh->time = working->GetMTime();
        fresh->copy = mesh::deepCopyPolyData(working);
        kept_ = std::move(fresh);
        ++copies_;
    }
    return kept_;
}

} // namespace fendral::tools::helmet
