#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class vtkPolyData;

// Checks that keep VTK's XML reader away from files it would trust blindly. Pure
// functions; paths are UTF-8.

namespace fendral::mesh {

// False when a VTP file's raw appended data declares more than the file holds: a block
// header or a block beyond the file's end, or a compressed block claiming to expand more
// than any of VTK's compressors can (which would make the reader allocate what it claims).
// Files without raw appended data pass; so does anything it cannot read (VTK reports those).
bool vtpDeclaredSizesFitFile(const std::string& path);
// The same check on a file's bytes in memory.
bool vtpDeclaredSizesFit(const char* data, std::size_t size);

// What the pieces of a VTP declare before any value is read: VTK sizes its arrays from these
// counts. Points and cells are summed over the pieces; components is the largest any array names
// (UINT64_MAX where an array names a count that is not a positive number).
struct VtpDeclaredCounts {
    std::uint64_t points = 0;
    std::uint64_t cells = 0;
    std::uint64_t components = 0;
};
VtpDeclaredCounts vtpDeclaredCounts(const char* data, std::size_t size);

// From a VTP file's first bytes (up to 64 KiB): false unless, after an optional byte order
// mark and white space, they start an XML document and hold a <VTKFile type="PolyData"> tag,
// which VTK's reader needs, and no NUL byte before the raw appended data (XML text has none);
// so that a huge file of anything else is refused unread.
bool vtpHeadCanBeRead(const char* head, std::size_t headSize);

// True when every cell has the corners its kind needs (a vertex one, a line two, a polygon
// and a strip three) and the cell lists are well formed. vtkPolyData trusts both: a shorter
// cell makes it fail, or crash, when it next builds its cells. Reads only the raw lists.
bool cellSizesAreValid(vtkPolyData* polyData);

// True when every cell refers to existing points.
bool cellsReferenceExistingPoints(vtkPolyData* polyData);

} // namespace fendral::mesh
