#include "tools/shellfeatures/layers/HsdLayerList.h"

#include <algorithm>
#include <array>
#include <utility>

namespace fendral::tools::shellfeatures {

HsdLayerList::HsdLayerList(const std::string& defaultName, std::string copySuffix)
    : layers_{{1, defaultName + " 1"}}
    , copySuffix_(std::move(copySuffix))
{ }

bool HsdLayerList::contains(int id) const
{
    return std::any_of(layers_.begin(), layers_.end(), [id](const Layer& layer) { return layer.id == id; });
}

std::string HsdLayerList::copyName(const std::string& sourceName) const
{
    const auto taken = [this](const std::string& name) {
        return std::any_of(layers_.begin(), layers_.end(), [&name](const Layer& layer) { return layer.name == name; });
    };
    const std::string base = sourceName + " " + copySuffix_;
    if (!taken(base)) {
        return base;
    }
    for (int number = 2;; ++number) {
        std::string candidate = base + " " + std::to_string(number);
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

int HsdLayerList::duplicateActive()
{
    const auto source =
        std::find_if(layers_.begin(), layers_.end(), [this](const Layer& layer) { return layer.id == activeId_; });
    if (source == layers_.end()) {
        return -1;
    }
    Layer copy{nextId_, copyName(source->name)};
    layers_.insert(layers_.begin(), std::move(copy));
    activeId_ = nextId_;
    ++nextId_;
    return activeId_;
}

bool HsdLayerList::remove(int id)
{
    const auto found =
        std::find_if(layers_.begin(), layers_.end(), [id](const Layer& layer) { return layer.id == id; });
    if (layers_.size() <= 1 || found == layers_.end()) {
        return false;
    }
    const auto index = static_cast<std::size_t>(found - layers_.begin());
    layers_.erase(found);
    if (id == activeId_) {
        activeId_ = layers_[index == 0 ? 0 : index - 1].id;
    }
    return true;
}

void HsdLayerList::setActive(int id)
{
    if (contains(id)) {
        activeId_ = id;
    }
}

const char* hsdLayerColour(int id)
{
    static constexpr std::array<const char*, 8> kPalette = {"#2563eb", "#ef4444", "#16a34a", "#f59e0b",
                                                            "#9333ea", "#0d9488", "#db2777", "#65a30d"};
    return kPalette[id < 1 ? 0 : static_cast<std::size_t>((id - 1) % 8)];
}

} // namespace fendral::tools::shellfeatures
