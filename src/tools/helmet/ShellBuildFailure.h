#pragma once

#include <string>

namespace fendral::tools::helmet {

struct HelmetAssemblyResult;

// Why a shell assembly gave no valid shell, in the current UI language (UTF-8): the faults
// measured on the solid when one was made (pieces, open edges, edges of more than two
// triangles, pinch vertices, crossing triangles), joined by "; ". When no solid was made or
// none of those was measured, the last line of the assembly's design log as it stands. Empty
// for a valid assembly.
std::string shellBuildFailureText(const HelmetAssemblyResult& result);

} // namespace fendral::tools::helmet
