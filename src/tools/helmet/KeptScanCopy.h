#pragma once

// The target step's copy of the working scan, one per version of it (the surface and its
// modification time, so a scan aligned or edited since is another version), shared by the
// workers that read the scan: the target build and the volume profile. The GUI thread makes
// the copy once per version and never reads it afterwards; a worker reads it only while it
// holds `reading`, so one worker reads it at a time (a VTK pipeline also writes to its
// input's bookkeeping, so two pipelines on one input are not safe). What the workers derive from one version (its
// oriented normals, its volume profile) is kept with it on the GUI thread, so a new version starts with none of it.
//
// A worker hands its shared pointer back to the GUI thread with its result: the copy's last
// reference is then released there, never on two threads at once.

#include "geometry/helmet/CranialVolumeProfile.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <memory>
#include <mutex>
#include <optional>

namespace fendral::tools::helmet {

struct KeptScanCopy {
    vtkWeakPointer<vtkPolyData> source;
    vtkMTimeType time = 0;
    vtkSmartPointer<vtkPolyData> copy;
    std::mutex reading;

    // Kept by the target build: computeOrientedNormals(copy), and the design session's copy.
    vtkSmartPointer<vtkPolyData> oriented;
    vtkSmartPointer<vtkPolyData> sessionCopy;

    // Kept by the volume profile: the profile of the copy and the request it answers.
    struct Profile {
        CranialVolumeProfileParams params;
        CranialVolumeProfile profile;
    };
    std::optional<Profile> profile;

    // True when this is the copy of the working surface as it is now.
    bool describes(vtkPolyData* working) const
    {
        return working && source.Get() == working && time == working->GetMTime();
    }
};

// Hands out the kept copy of the working surface, making one when the surface is another or
// changed since. GUI thread only.
class KeptScanCopies {
public:
    std::shared_ptr<KeptScanCopy> of(vtkPolyData* working);
    // How many copies were made (tests).
    int copiesMade() const { return copies_; }

private:
    std::shared_ptr<KeptScanCopy> kept_;
    int copies_ = 0;
};

} // namespace fendral::tools::helmet
