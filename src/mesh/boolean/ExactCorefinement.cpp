#include "mesh/boolean/ExactCorefinement.h"

#include <CGAL/Polygon_mesh_processing/corefinement.h>

#include <exception>

namespace fendral::mesh::exact {

namespace PMP = CGAL::Polygon_mesh_processing;

namespace {

enum class Operation { Union, Difference };

// Both operations pass the same parameter types, so CGAL's boolean machinery is instantiated
// once for the two of them.
CorefinementOutcome corefine(SurfaceMesh& first, SurfaceMesh& second, Operation operation, bool checkSelfIntersections)
{
    try {
        const auto parameters = PMP::parameters::throw_on_self_intersection(checkSelfIntersections);
        const bool done = operation == Operation::Union
                              ? PMP::corefine_and_compute_union(first, second, first, parameters, parameters)
                              : PMP::corefine_and_compute_difference(first, second, first, parameters, parameters);
        return done ? CorefinementOutcome::Done : CorefinementOutcome::Failed;
    } catch (const PMP::Corefinement::Self_intersection_exception&) {
        return CorefinementOutcome::SelfIntersecting;
    } catch (const std::exception&) {
        return CorefinementOutcome::Failed;
    }
}

} // namespace

CorefinementOutcome unite(SurfaceMesh& first, SurfaceMesh& second, bool checkSelfIntersections)
{
    return corefine(first, second, Operation::Union, checkSelfIntersections);
}

CorefinementOutcome subtract(SurfaceMesh& minuend, SurfaceMesh& subtrahend, bool checkSelfIntersections)
{
    return corefine(minuend, subtrahend, Operation::Difference, checkSelfIntersections);
}

CorefinementOutcome corefineAlongSeams(SurfaceMesh& first, SurfaceMesh& second, SeamMap firstSeams, SeamMap secondSeams)
{
    try {
        PMP::corefine(first, second, PMP::parameters::edge_is_constrained_map(firstSeams),
                      PMP::parameters::edge_is_constrained_map(secondSeams));
        return CorefinementOutcome::Done;
    } catch (const std::exception&) {
        return CorefinementOutcome::Failed;
    }
}

} // namespace fendral::mesh::exact
