#include "mesh/boolean/ExactCorefinement.h"

#include <CGAL/Polygon_mesh_processing/corefinement.h>

#include <exception>

namespace fendral::mesh::exact {

namespace PMP = CGAL::Polygon_mesh_processing;

namespace {

enum class Operation { Union, Difference };

// Thrown by the visitor once the stop is set; CGAL's work is abandoned with the meshes undefined.
struct CorefinementStopped { };

// Looks at the stop at each step CGAL reports: while it filters the intersecting boxes, at
// each edge-face and coplanar intersection handled and each face it retriangulates.
struct StopVisitor : PMP::Corefinement::Default_visitor<SurfaceMesh> {
    const std::atomic<bool>* cancel = nullptr;
    void look() const
    {
        if (cancel != nullptr && cancel->load()) {
            throw CorefinementStopped{};
        }
    }
    void progress_filtering_intersections(double) const { look(); }
    void edge_face_intersections_step() const { look(); }
    void intersection_of_coplanar_faces_step() const { look(); }
    void triangulating_faces_step() const { look(); }
    void after_subface_created(SurfaceMesh::Face_index, SurfaceMesh&) const { look(); }
};

// Both operations pass the same parameter types, so CGAL's boolean machinery is instantiated
// once for the two of them.
CorefinementOutcome corefine(SurfaceMesh& first, SurfaceMesh& second, Operation operation, bool checkSelfIntersections,
                             const std::atomic<bool>* cancel)
{
    try {
        StopVisitor visitor;
        visitor.cancel = cancel;
        const auto firstParameters =
            PMP::parameters::throw_on_self_intersection(checkSelfIntersections).visitor(visitor);
        const auto parameters = PMP::parameters::throw_on_self_intersection(checkSelfIntersections);
        const bool done = operation == Operation::Union
                              ? PMP::corefine_and_compute_union(first, second, first, firstParameters, parameters)
                              : PMP::corefine_and_compute_difference(first, second, first, firstParameters, parameters);
        return done ? CorefinementOutcome::Done : CorefinementOutcome::Failed;
    } catch (const CorefinementStopped&) {
        return CorefinementOutcome::Cancelled;
    } catch (const PMP::Corefinement::Self_intersection_exception&) {
        return CorefinementOutcome::SelfIntersecting;
    } catch (const std::exception&) {
        return CorefinementOutcome::Failed;
    }
}

} // namespace

CorefinementOutcome unite(SurfaceMesh& first, SurfaceMesh& second, bool checkSelfIntersections,
                          const std::atomic<bool>* cancel)
{
    return corefine(first, second, Operation::Union, checkSelfIntersections, cancel);
}

CorefinementOutcome subtract(SurfaceMesh& minuend, SurfaceMesh& subtrahend, bool checkSelfIntersections,
                             const std::atomic<bool>* cancel)
{
    return corefine(minuend, subtrahend, Operation::Difference, checkSelfIntersections, cancel);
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
