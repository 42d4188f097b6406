// Precompiled for the files of a layer that call CGAL (fendral_layer's CGAL_PCH): its two
// kernels and its surface mesh, which they all include, and nothing else. Qt and VTK stay out:
// a header set holding them too made these files compile slower.
#pragma once

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
