// One libFuzzer entry point per mesh file reader (FUZZED_READER names it). Besides the
// sanitizers' findings, a crash is any success that breaks the promises of RawMesh and
// any failure without one of the readers' translation keys.
#include "mesh/io/MeshFileReaders.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using fendral::mesh::RawMeshResult;

RawMeshResult read_ply(const char* data, std::size_t size)
{
    return fendral::mesh::readPlyMesh(data, size);
}

RawMeshResult read_stl(const char* data, std::size_t size)
{
    return fendral::mesh::readStlMesh(data, size);
}

RawMeshResult read_obj(const char* data, std::size_t size)
{
    return fendral::mesh::readObjMesh(data, size);
}

bool isReaderKey(const std::string& key)
{
    return key == "sys_mesh_load_invalid" || key == "sys_mesh_load_non_finite" || key == "sys_mesh_load_no_faces" ||
           key == "sys_mesh_load_short_cell";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const RawMeshResult result = FUZZED_READER(reinterpret_cast<const char*>(data), size);
    if (result.ok() ? !fendral::mesh::rawMeshIsConsistent(result.value) : !isReaderKey(result.errorKey)) {
        std::abort();
    }
    return 0;
}
