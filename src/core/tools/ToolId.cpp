/*
 * Turns a tool mode's number into its text name by using the number as an index into a fixed
 * table; a number outside the table gives "unknown".
 */
#include "core/tools/ToolId.h"

#include <array>

namespace fendral::core {

namespace {
// A name's position is its mode's value: "lasso_cleanup" stands at index 52, the value of
// ToolLassoCleanup. Inserting or removing a name in the middle would rename the modes after it. A
// list shorter than the stated size would still compile and leave null entries at the end.
constexpr std::array<const char*, 65> kToolNames = {
    "none",
    "import",
    "import_cleanup",
    "alignment",
    "marker",
    "snapdrag",
    "crop",
    "crop_circle",
    "drawing_plane",
    "ring",
    "constriction",
    "flange",
    "volume",
    "head_alignment",
    "head_slices",
    "sculpt",
    "smoothing",
    "densify",
    "uniform_remesh",
    "vector_measurement",
    "distance_measure",
    "perimeter_measure",
    "angle_measure",
    "volume_measure",
    "local_smooth",
    "local_remesh",
    "local_inflate",
    "finger_rotation_selection",
    "finger_rotation",
    "insoles_region_selection",
    "insoles_shell",
    "anchor_extension",
    "leg_edge_curl",
    "splint_belt",
    "splint_pattern",
    "splint_grow",
    "splint_palmar_cut",
    "splint_flare",
    "splint_flare_picker",
    "splint_bridge",
    "splint_bridge_picker",
    "strap_slot",
    "limb_lengthening",
    "region_select",
    "region_push",
    "hsd_hinge",
    "hsd_hole",
    "hsd_hole_region",
    "hsd_lid",
    "hsd_slice",
    "cranial_sand",
    "defeature",
    "lasso_cleanup",
    "toe_cap",
    "mold",
    "trim_line",
    "trim_line_pick",
    "helmet_smooth",
    "hsd_deformity",
    "afo_align",
    "hsd_bump_region",
    "hsd_flatten",
    "scoliosis_landmark",
    "insoles_landmarks",
    "insoles_arch_fill",
};
}

QString toolTypeName(std::int32_t id)
{
    // The sign is tested first, since the cast would turn a negative id into a huge index.
    if (id < 0 || static_cast<std::size_t>(id) >= kToolNames.size()) {
        return QStringLiteral("unknown");
    }
    return QString::fromLatin1(kToolNames[static_cast<std::size_t>(id)]);
}

} // namespace fendral::core
