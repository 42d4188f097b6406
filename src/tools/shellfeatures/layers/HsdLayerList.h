#pragma once

#include <string>
#include <vector>

namespace fendral::tools::shellfeatures {

// The helmet design's list of layers as the layer panel shows it: ids and names in display
// order (newest copy first) and the active id. Layer 1 is the scanned head: it is never
// removed, the list is never empty, the active id always names a listed layer and ids are
// never reused. A plain value; the layer meshes themselves belong to the layer manager.
class HsdLayerList {
public:
    struct Layer {
        int id = 0;
        std::string name;
    };

    // One layer, id 1, named "<defaultName> 1"; copies are named "<source> <copySuffix>".
    HsdLayerList(const std::string& defaultName, std::string copySuffix);

    const std::vector<Layer>& layers() const { return layers_; }
    int activeId() const { return activeId_; }
    bool contains(int id) const;

    // "<source> <suffix>", or with " 2", " 3" ... appended, the first name no layer has.
    std::string copyName(const std::string& sourceName) const;
    // Puts a copy of the active layer first and makes it active; its id, or -1.
    int duplicateActive();
    // False (nothing changes) for the last layer or an unknown id. A removed active layer
    // hands over to the layer listed just before it, or the new first one.
    bool remove(int id);
    // Nothing for an unknown id.
    void setActive(int id);

private:
    std::vector<Layer> layers_;
    int activeId_ = 1;
    int nextId_ = 2;
    std::string copySuffix_;
};

// The layer's colour "#rrggbb": eight colours in turn from id 1; ids below 1 take the first.
const char* hsdLayerColour(int id);

} // namespace fendral::tools::shellfeatures
