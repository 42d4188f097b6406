// Precompiled once for the test programs of the layers that draw with VTK (mesh and above):
// VTK's SMP tools (ahead of Qt), the test header set and the VTK scene headers. Programs whose
// layer does not link VTK's rendering use TestPch.h alone: VTK's headers register its object
// factories and would need its libraries.
#pragma once

#include "SmpToolsPch.h"
#include "TestPch.h"
#include "VtkScenePch.h"
