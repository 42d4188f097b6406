#pragma once

// The lock's three rigid parts, read from the program's resources as binary STL. Any thread:
// the parts are read once per process under one-time initialisation and then shared read-only.

#include "tools/shellfeatures/lid/LidLockParts.h"

#include <vtkSmartPointer.h>

#include <string>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

inline constexpr const char* kLidFramePartResource = ":/src/resources/models/hsd/vudivo_v5_frame.stl";
inline constexpr const char* kLidKeyPartResource = ":/src/resources/models/hsd/vudivo_v5_key.stl";
inline constexpr const char* kLidKeeperPartResource = ":/src/resources/models/hsd/vudivo_v5_keeper.stl";

// A binary STL file or resource as a triangle mesh with coincident points merged. Null when it
// cannot be opened, is shorter than its 84-byte header, or shorter than its triangle count
// says; an empty mesh (not null) for a count of 0. ASCII STL is not read.
vtkSmartPointer<vtkPolyData> loadBinaryStlResource(const std::string& path);

// The frame, key and keeper parts, read on the first call, each united into one solid that does
// not cross itself; a part that failed to load stays
// null for the rest of the process (it is not read again).
const LidLockPartMeshes& lidLockPartMeshes();

} // namespace fendral::tools::shellfeatures
