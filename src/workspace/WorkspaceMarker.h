#pragma once

namespace fendral::workspace {

// A stateless object made once per workspace build. Only its address matters: handlers
// that create commands (markers, ring rotation, head-slicer lines) create none while the
// pointer they were given is null, so a torn-down workspace cannot record new history.
class WorkspaceMarker { };

} // namespace fendral::workspace
