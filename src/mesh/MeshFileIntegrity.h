#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class vtkPolyData;

// Checks that keep VTK's XML reader away from files it would trust blindly. Pure
// functions; paths are UTF-8.

namespace fendral::mesh {

// False when the data of a VTP file's arrays declares more than the file holds, in any
// encoding: raw or base64 appended data, or base64 inline ("binary") arrays. A size word or
// block header past the data's end, a size word promising more bytes than follow, or a
// compressed block claiming to expand more than any of VTK's compressors can (which would
// make the reader allocate what it claims) all fail. VTK would read the missing bytes as
// whatever its buffer held. Base64 is counted as VTK decodes it: after the white space
// before an array's text, its data ends at the first character outside the alphabet and its
// padding. Files without such data pass; so does anything it cannot read (VTK reports those).
// One pass over the file.
bool vtpDeclaredSizesFitFile(const std::string& path);
// The same check on a file's bytes in memory.
bool vtpDeclaredSizesFit(const char* data, std::size_t size);

// The deepest nesting of XML elements a VTP file may have. VTK's own files nest about eight
// levels; VTK frees its tree of elements recursively, so a file nested some hundred
// thousand levels deep exhausts the stack.
inline constexpr int kDeepestVtpNesting = 256;

// False when the XML elements of a VTP file, up to its appended data, nest deeper than
// deepest. One pass over the text; comments, processing instructions, CDATA sections and
// quoted attribute values are passed over.
bool vtpNestingWithin(const char* data, std::size_t size, int deepest = kDeepestVtpNesting);

// What the pieces of a VTP declare before any value is read: VTK sizes its arrays from these
// counts. Points and cells are summed over the pieces; components is the largest any array names
// (UINT64_MAX where an array names a count that is not a positive number).
// floatingCellLists: a "connectivity" or "offsets" array is declared Float32 or Float64,
// whose values VTK would cut down to point ids (0.5, 2.2 and 3.7 read as 0, 2 and 3).
struct VtpDeclaredCounts {
    std::uint64_t points = 0;
    std::uint64_t cells = 0;
    std::uint64_t components = 0;
    bool floatingCellLists = false;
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
