// Precompiled for the pure geometry kernels (src/geometry and the torso layer that reuses it):
// VTK's data model and the standard headers nearly every kernel includes, and no Qt, which
// no kernel uses.
#pragma once

#include "VtkScenePch.h"

#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticPointLocator.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>
