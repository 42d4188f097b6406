#pragma once

// Running our side of a comparison on a given number of threads.

#include "mesh/geom/OneThreadScope.h"

#include <vtkSMPTools.h>

#include <tbb/global_control.h>

#include <cstddef>

namespace bench {

// Runs work on one thread (VTK's sequential backend: the TBB backend's sorts run over every
// core whatever thread count it is given) or on `threads` (VTK's pool limited to them, and
// TBB's global limit too, so the parallel sorts VTK hands straight to TBB stay within it).
template <typename Work> void runOnThreads(int threads, Work&& work)
{
    if (threads == 1) {
        fendral::mesh::geom::runInOneThreadScope(work);
        return;
    }
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, work);
}

} // namespace bench
