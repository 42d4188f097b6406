#include "geometry/head/SymmetryPlaneDetector.h"

#include "mesh/geom/SurfaceSignedDistance.h"
#include "mesh/repair/ParallelPasses.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::head {

namespace {

constexpr double kDetectorPi = 3.14159265358979323846;
constexpr double kDetectorTrimShare = 0.8; // share of the closest mirrored samples scored
constexpr double kDetectorSmallestAngleDeg = 0.05;
// Midline landmarks only break ties: a landmark placed a few millimetres off must not outweigh
// the surface.
constexpr double kDetectorLandmarkWeight = 0.2;
constexpr double kDetectorMinSearchRadius = 1.0; // mm; distances are capped at the search radius

struct DetectorPlane {
    core::Vec3 normal{1.0, 0.0, 0.0};
    double offset = 0.0; // plane: normal . p = offset
};

core::Vec3 detectorPoint(vtkPoints* points, vtkIdType id)
{
    double p[3];
    points->GetPoint(id, p);
    return {p[0], p[1], p[2]};
}

core::Vec3 detectorUnit(core::Vec3 v)
{
    core::normalizeInPlace(v);
    if (v[0] < 0.0) {
        v = v * -1.0;
    }
    return v;
}

class DetectorScorer {
public:
    DetectorScorer(vtkPolyData* mesh, const SymmetryLandmarks& landmarks, int sampleCount, double searchRadius)
        : landmarks_(landmarks)
        , searchRadius_(searchRadius)
        , surface_(mesh)
    {
        vtkPoints* points = mesh->GetPoints();
        const vtkIdType count = points->GetNumberOfPoints();
        const vtkIdType wanted = std::max<vtkIdType>(1, std::min<vtkIdType>(count, sampleCount));
        samples_.reserve(static_cast<std::size_t>(wanted));
        for (vtkIdType i = 0; i < wanted; ++i) {
            samples_.push_back(detectorPoint(points, i * count / wanted));
        }
    }

    // The samples are measured in parallel; the score does not depend on the thread count.
    double score(const DetectorPlane& plane)
    {
        distances_.assign(samples_.size(), 0.0);
        mesh::forBlocks(0, static_cast<vtkIdType>(samples_.size()), [&](vtkIdType begin, vtkIdType end) {
            for (vtkIdType i = begin; i < end; ++i) {
                const core::Vec3& p = samples_[static_cast<std::size_t>(i)];
                const double side = core::dot(plane.normal, p) - plane.offset;
                const core::Vec3 mirrored = p - plane.normal * (2.0 * side);
                // Farther than the cap only counts as the cap: the search stays local and one far
                // sample cannot dominate.
                distances_[static_cast<std::size_t>(i)] = surface_.distanceWithin(mirrored.data(), searchRadius_);
            }
        });
        const std::size_t kept =
            std::max<std::size_t>(1, static_cast<std::size_t>(distances_.size() * kDetectorTrimShare));
        std::nth_element(distances_.begin(), distances_.begin() + static_cast<std::ptrdiff_t>(kept - 1),
                         distances_.end());
        double sum = 0.0;
        for (std::size_t i = 0; i < kept; ++i) {
            sum += distances_[i];
        }
        double result = sum / static_cast<double>(kept);
        if (!landmarks_.midlinePoints.empty()) {
            double off = 0.0;
            for (const core::Vec3& p : landmarks_.midlinePoints) {
                off += std::abs(core::dot(plane.normal, p) - plane.offset);
            }
            result += kDetectorLandmarkWeight * off / static_cast<double>(landmarks_.midlinePoints.size());
        }
        return result;
    }

private:
    const SymmetryLandmarks& landmarks_;
    double searchRadius_;
    mesh::geom::SurfaceSignedDistance surface_;
    std::vector<core::Vec3> samples_;
    std::vector<double> distances_;
};

core::Vec3 detectorRotate(const core::Vec3& v, const core::Vec3& axis, double angleRad)
{
    // Rodrigues' rotation of v about the unit axis.
    const double c = std::cos(angleRad);
    const double s = std::sin(angleRad);
    return v * c + core::cross(axis, v) * s + axis * (core::dot(axis, v) * (1.0 - c));
}

} // namespace

SymmetryPlaneResult detectSymmetryPlane(vtkPolyData* mesh, const SymmetryLandmarks& landmarks,
                                        const SymmetryPlaneSeed* seed, const SymmetryDetectionParams& params)
{
    SymmetryPlaneResult result;
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() == 0) {
        return result;
    }
    double bounds[6];
    mesh->GetBounds(bounds);
    const core::Vec3 centre{0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]),
                            0.5 * (bounds[4] + bounds[5])};
    result.origin = centre;
    result.normal = {1.0, 0.0, 0.0};
    result.fallback = true;
    result.valid = true;
    if (mesh->GetNumberOfPoints() < params.minMeshPoints) {
        return result;
    }
    // The head's size: half its largest extent, about its radius.
    const double size = 0.5 * std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4], 1e-9});

    DetectorPlane plane;
    core::Vec3 through = centre;
    if (seed && core::length(seed->normal) > 1e-12) {
        plane.normal = detectorUnit(seed->normal);
        through = seed->origin;
    } else if (landmarks.earsKnown && core::distance(landmarks.leftEar, landmarks.rightEar) > 1e-9) {
        plane.normal = detectorUnit(landmarks.rightEar - landmarks.leftEar);
        through = (landmarks.leftEar + landmarks.rightEar) * 0.5;
    }
    plane.offset = core::dot(plane.normal, through);

    DetectorScorer scorer(mesh, landmarks, std::max(1, params.samplePointCount),
                          std::max(kDetectorMinSearchRadius, 2.0 * params.maxAcceptedScore));
    const double seedScore = scorer.score(plane);
    DetectorPlane best = plane;
    double bestScore = seedScore;
    double angleStep = params.angleStepDeg * kDetectorPi / 180.0;
    double shiftStep = params.translationStepFraction * size;
    int evaluations = 1;
    // The seed's offset is the least sure part (a misplaced ear moves it): scan offsets first.
    const DetectorPlane seedPlane = best;
    for (int k = -4; k <= 4 && evaluations < params.maxEvaluations; ++k) {
        if (k == 0) {
            continue;
        }
        DetectorPlane candidate = seedPlane;
        candidate.offset += 0.5 * k * shiftStep;
        const double s = scorer.score(candidate);
        ++evaluations;
        if (s < bestScore) {
            best = candidate;
            bestScore = s;
        }
    }
    shiftStep *= 0.5;

    // Pattern search: try each move in turn and keep the first that lowers the score; halve
    // both steps after a round without one.
    while (evaluations < params.maxEvaluations && angleStep > kDetectorSmallestAngleDeg * kDetectorPi / 180.0) {
        bool improved = false;
        for (int move = 0; move < 6 && evaluations < params.maxEvaluations; ++move) {
            const core::Vec3 helper =
                std::abs(best.normal[2]) < 0.9 ? core::Vec3{0.0, 0.0, 1.0} : core::Vec3{0.0, 1.0, 0.0};
            const core::Vec3 axisA = core::normalized(core::cross(best.normal, helper));
            const core::Vec3 axisB = core::cross(best.normal, axisA);
            // Turn about the point of the plane nearest the head's centre, so that a turn does not
            // also shift the plane where the head is.
            const core::Vec3 pivot = centre - best.normal * (core::dot(best.normal, centre) - best.offset);
            const double sign = move % 2 == 0 ? 1.0 : -1.0;
            DetectorPlane candidate = best;
            if (move < 2) {
                candidate.offset += sign * shiftStep;
            } else {
                const core::Vec3& axis = move < 4 ? axisA : axisB;
                candidate.normal = detectorUnit(detectorRotate(best.normal, axis, sign * angleStep));
                candidate.offset = core::dot(candidate.normal, pivot);
            }
            const double s = scorer.score(candidate);
            ++evaluations;
            if (s < bestScore) {
                best = candidate;
                bestScore = s;
                improved = true;
            }
        }
        if (!improved) {
            angleStep *= 0.5;
            shiftStep *= 0.5;
        }
    }

    if (seedScore - bestScore < params.minRelativeGain * seedScore) {
        best = plane;
        bestScore = seedScore;
    }
    if (bestScore > params.maxAcceptedScore) {
        result.score = bestScore;
        return result;
    }
    result.normal = best.normal;
    // The origin: the point of the plane nearest the bounding-box centre.
    result.origin = centre - best.normal * (core::dot(best.normal, centre) - best.offset);
    result.score = bestScore;
    result.fallback = false;
    return result;
}

} // namespace fendral::geometry::head
