#pragma once

#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::measure {

// A surface region carried by an upper-limb model file: its id, three values stored with
// it and its vertex ids.
struct VectorMeasurementRegion {
    std::int32_t id = 0;
    std::int32_t meta1 = 0;
    std::int32_t meta2 = 0;
    std::int32_t meta3 = 0;
    std::vector<std::int64_t> vertexIds;
};

struct VectorMeasurementPair {
    std::int32_t values[3] = {0, 0, 0};
};

// The measurement annotations an upper-limb model file carries in its field data
// ("RegionCount", "RegionMeta_*", "RegionVertexIds_<id>", "PairCount", "Pair_*", all int
// arrays). Read as stored, never written, never interpreted.
class VectorMeasurementData {
public:
    // Nothing for a null mesh; otherwise replaces everything read before.
    void loadFromFieldData(vtkPolyData* mesh);

    const std::vector<VectorMeasurementRegion>& regions() const { return regions_; }
    const std::vector<VectorMeasurementPair>& pairs() const { return pairs_; }

private:
    std::vector<VectorMeasurementRegion> regions_;
    std::vector<VectorMeasurementPair> pairs_;
};

} // namespace fendral::geometry::measure
