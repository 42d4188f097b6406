#pragma once

#include <QString>

#include <cstdint>

namespace fendral::core {

// The tool mode: selects the active tool, the input router's mode and the tool named in
// log events. The values are stable; they are stored in logs and used as map keys.
enum ToolId : std::int32_t {
    ToolNone = 0,
    ToolImport = 1,
    ToolImportCleanup = 2,
    ToolAlignment = 3,
    ToolMarker = 4,
    ToolSnapDrag = 5,
    ToolCrop = 6,
    ToolCropCircle = 7,
    ToolDrawingPlane = 8,
    ToolRing = 9,
    ToolConstriction = 10,
    ToolFlange = 11,
    ToolVolume = 12,
    ToolHeadAlignment = 13,
    ToolHeadSlices = 14,
    ToolSculpt = 15,
    ToolSmoothing = 16,
    ToolDensify = 17,
    ToolUniformRemesh = 18,
    ToolVectorMeasurement = 19,
    ToolDistanceMeasure = 20,
    ToolPerimeterMeasure = 21,
    ToolAngleMeasure = 22,
    ToolVolumeMeasure = 23,
    ToolLocalSmooth = 24,
    ToolLocalRemesh = 25,
    ToolLocalInflate = 26,
    ToolFingerRotationSelection = 27,
    ToolFingerRotation = 28,
    ToolInsolesRegionSelection = 29,
    ToolInsolesShell = 30,
    ToolAnchorExtension = 31,
    ToolLegEdgeCurl = 32,
    ToolSplintBelt = 33,
    ToolSplintPattern = 34,
    ToolSplintGrow = 35,
    ToolSplintPalmarCut = 36,
    ToolSplintFlare = 37,
    ToolSplintFlarePicker = 38,
    ToolSplintBridge = 39,
    ToolSplintBridgePicker = 40,
    ToolStrapSlot = 41,
    ToolLimbLengthening = 42,
    ToolRegionSelect = 43,
    ToolRegionPush = 44,
    ToolHsdHinge = 45,
    ToolHsdHole = 46,
    ToolHsdHoleRegion = 47,
    ToolHsdLid = 48,
    ToolHsdSlice = 49,
    ToolCranialSand = 50,
    ToolDefeature = 51,
    ToolLassoCleanup = 52,
    ToolToeCap = 53,
    ToolMold = 54,
    ToolTrimLine = 55,
    ToolTrimLinePick = 56,
    ToolHelmetSmooth = 57,
    ToolHsdDeformity = 58,
    ToolAfoAlign = 59,
    ToolHsdBumpRegion = 60,
    ToolHsdFlatten = 61,
    ToolScoliosisLandmark = 62,
    ToolInsolesLandmarks = 63,
    ToolInsolesArchFill = 64,
};

// The text name of a tool mode ("crop", "head_alignment", ...); "unknown" for any value
// outside the table.
QString toolTypeName(std::int32_t id);

} // namespace fendral::core
