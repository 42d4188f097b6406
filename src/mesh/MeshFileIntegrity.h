#pragma once

#include <string>

class vtkPolyData;

// Checks that keep broken files away from VTK's readers, some of which crash on them (a
// PLY body shorter than its header promises) or try to allocate what a corrupt count
// claims (a binary STL triangle count beyond the file's end). Each costs one pass over
// the file at most. Pure functions; paths are UTF-8.

namespace fendral {

// True when a PLY file's header is well formed and its body holds every element it
// announces (binary: byte by byte, including list lengths; ASCII: one complete line per
// element). False for anything else, including unreadable files.
bool plyBodyIsComplete(const std::string& path);

// False only for a file VTK would read as binary STL whose triangle count reaches past the
// end of the file (or that is shorter than the 84-byte header). Text files pass.
bool binaryStlCountFitsFile(const std::string& path);

// True when every cell refers to existing points.
bool cellsReferenceExistingPoints(vtkPolyData* polyData);

} // namespace fendral
