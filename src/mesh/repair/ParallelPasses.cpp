/*
 * Runs a type-erased loop body over blocks of a range on VTK's SMP pool.
 */
#include "mesh/repair/ParallelPasses.h"

#include <vtkSMPTools.h>

namespace fendral::mesh {

void forBlocks(vtkIdType first, vtkIdType last, vtkIdType grain, void* body,
               void (*runBlock)(void* body, vtkIdType first, vtkIdType last))
{
    // For returns only after the last block, so body may point to a caller's temporary.
    vtkSMPTools::For(first, last, grain, [body, runBlock](vtkIdType blockFirst, vtkIdType blockLast) {
        runBlock(body, blockFirst, blockLast);
    });
}

} // namespace fendral::mesh
