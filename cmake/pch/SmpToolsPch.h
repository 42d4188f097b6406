// Precompiled first in the header sets that serve files using VTK's SMP tools beside files
// that read Qt (from the set itself or from their own includes): TBB's headers below them break
// after Qt's keyword macros (emit), so they are read before any Qt header, and the files that
// use them then share the header set and the unity batches.
#pragma once

#include <vtkSMPThreadLocal.h>
#include <vtkSMPThreadLocalObject.h>
#include <vtkSMPTools.h>
