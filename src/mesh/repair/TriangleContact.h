#pragma once

namespace fendral::mesh {

// How two closed triangles meet, decided with exact predicates and constructions.
// Degenerate triangles are taken as the segment or point they collapse to.
enum class TriangleContact {
    None,
    // A single common point: touching, not crossing.
    Point,
    // A common segment of positive length (the triangles cross or one lies on the other
    // along a line).
    Segment,
    // Coplanar overlap of positive area.
    Area,
};

// Each triangle is three points of three coordinates. Thread-safe, no allocation on the
// common path (a fast filtered test rejects most pairs; exact constructions run only for
// pairs that do meet).
TriangleContact classifyTriangleContact(const double (&a)[3][3], const double (&b)[3][3]);

// For two triangles with one common corner (a[cornerA] and b[cornerB] are the same point):
// true when they meet anywhere besides that corner, which for proper triangles is exactly
// when the side of either one opposite the corner meets the other triangle. Exact
// predicates, no construction, so it costs about a fast rejection of classifyTriangleContact;
// degenerate triangles go through classifyTriangleContact. Thread-safe.
bool trianglesMeetBesideCommonCorner(const double (&a)[3][3], int cornerA, const double (&b)[3][3], int cornerB);

// True for a contact of positive length or area.
inline bool contactHasExtent(TriangleContact contact)
{
    return contact == TriangleContact::Segment || contact == TriangleContact::Area;
}

} // namespace fendral::mesh
