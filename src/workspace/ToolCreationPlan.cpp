#include "workspace/ToolCreationPlan.h"

namespace fendral::workspace {

namespace {

ContainerPart tool(core::ToolId id)
{
    return ContainerPart::tool(id);
}

ContainerPart owned(OwnedHandler handler)
{
    return ContainerPart::owned(handler);
}

std::vector<PlannedPart> buildCreationPlan()
{
    const unsigned always = GroupEvery;
    const unsigned limbs = GroupGeneric | GroupLowerExtremity | GroupUpperExtremity;
    const unsigned lowerLimb = GroupGeneric | GroupLowerExtremity;
    const unsigned heads = GroupGeneric | GroupHeadSocketAnalyses | GroupHeadSocketDesign;
    const unsigned trimLines = GroupGeneric | GroupLowerExtremity | GroupHeadSocketDesign | GroupAfo | GroupInsoles;
    const unsigned headAnalyses = GroupGeneric | GroupHeadSocketAnalyses;
    const unsigned insoles = GroupGeneric | GroupInsoles;
    const unsigned upperLimb = GroupGeneric | GroupUpperExtremity;
    const unsigned splintAfo = GroupGeneric | GroupSplint | GroupAfo;
    const unsigned splint = GroupGeneric | GroupSplint;
    const unsigned holes = heads | GroupSplint | GroupAfo;
    const unsigned grow = GroupGeneric | GroupSplint | GroupAfo | GroupLowerExtremity | GroupHeadSocketDesign;
    const unsigned feet = GroupGeneric | GroupAfo | GroupInsoles;
    const unsigned scoliosis = GroupGeneric | GroupScoliosis;
    const unsigned moulds = GroupGeneric | GroupAfo | GroupLowerExtremity;
    const unsigned helmetDesign = GroupGeneric | GroupHeadSocketDesign;

    return {
        // Before the trim-line handler, whose insole outline reads it.
        {owned(OwnedHandler::FootLandmarkStore), insoles},
        {tool(core::ToolAlignment), always},
        {ContainerPart::supportTool(0), always},
        {tool(core::ToolCrop), always},
        {tool(core::ToolHeadAlignment), always},
        {tool(core::ToolSculpt), always},
        {tool(core::ToolRegionSelect), always},
        {tool(core::ToolRegionPush), always},
        {tool(core::ToolSmoothing), always},
        {tool(core::ToolDensify), always},
        {tool(core::ToolUniformRemesh), always},
        {tool(core::ToolImport), always},
        {tool(core::ToolImportCleanup), always},
        {tool(core::ToolAngleMeasure), always},
        {tool(core::ToolDistanceMeasure), always},
        {tool(core::ToolPerimeterMeasure), always},
        {tool(core::ToolVolumeMeasure), always},
        {tool(core::ToolLocalSmooth), always},
        {tool(core::ToolLocalRemesh), always},
        {tool(core::ToolLocalInflate), always},
        {tool(core::ToolLassoCleanup), always},
        {tool(core::ToolDefeature), always},
        {tool(core::ToolVolume), always},
        {tool(core::ToolConstriction), limbs},
        {tool(core::ToolFlange), limbs},
        {tool(core::ToolLegEdgeCurl), lowerLimb},
        {tool(core::ToolAnchorExtension), lowerLimb},
        {tool(core::ToolLimbLengthening), lowerLimb},
        {owned(OwnedHandler::HeadSlicer), heads},
        {tool(core::ToolHelmetSmooth), heads},
        {tool(core::ToolHsdDeformity), heads},
        {tool(core::ToolHsdHinge), heads},
        {tool(core::ToolHsdLid), heads},
        {tool(core::ToolHsdFlatten), heads},
        {tool(core::ToolTrimLine), heads},
        {tool(core::ToolHsdSlice), heads},
        {owned(OwnedHandler::HsdLayerManager), heads},
        {owned(OwnedHandler::CranialSymmetryHandler), heads},
        {owned(OwnedHandler::HelmetDesign), heads},
        {owned(OwnedHandler::CranialTimelineHandler), helmetDesign},
        {owned(OwnedHandler::CurvatureHeatmapHandler), heads},
        {owned(OwnedHandler::HelmetTargetHandler), heads},
        {owned(OwnedHandler::HelmetShellPipelineHandler), heads},
        {tool(core::ToolTrimLine), trimLines},
        {owned(OwnedHandler::TrigonocephalyBackendTool), headAnalyses},
        {owned(OwnedHandler::DynamicSliceBackendTool), headAnalyses},
        {owned(OwnedHandler::AsymmetryBackendTool), headAnalyses},
        {owned(OwnedHandler::BasicAnthropometryBackendTool), headAnalyses},
        {owned(OwnedHandler::CranialCaptureHandler), headAnalyses},
        {tool(core::ToolInsolesRegionSelection), insoles},
        {tool(core::ToolInsolesShell), insoles},
        {tool(core::ToolInsolesLandmarks), insoles},
        {tool(core::ToolInsolesArchFill), insoles},
        {tool(core::ToolVectorMeasurement), upperLimb},
        {tool(core::ToolFingerRotationSelection), splintAfo},
        {tool(core::ToolFingerRotation), splintAfo},
        {tool(core::ToolSplintPattern), splint},
        {tool(core::ToolSplintPalmarCut), splint},
        {tool(core::ToolSplintBridge), splint},
        {tool(core::ToolSplintFlare), splintAfo},
        {tool(core::ToolStrapSlot), splintAfo},
        {tool(core::ToolHsdHole), holes},
        {tool(core::ToolSplintGrow), grow},
        {tool(core::ToolToeCap), feet},
        {tool(core::ToolAfoAlign), feet},
        {tool(core::ToolScoliosisLandmark), scoliosis},
        {tool(core::ToolMold), moulds},
    };
}

std::vector<RegistrationStep> buildRegistrationOrder()
{
    using Action = RegistrationStep::Action;
    const auto subscribe = [](ContainerPart part) { return RegistrationStep{part, Action::Subscribe}; };
    const auto reconfigure = [](core::ToolId id) {
        return RegistrationStep{tool(id), Action::ReconfigureOnWorkspaceSelected};
    };
    return {
        subscribe(tool(core::ToolSmoothing)),
        subscribe(tool(core::ToolDensify)),
        subscribe(tool(core::ToolUniformRemesh)),
        subscribe(tool(core::ToolHelmetSmooth)),
        subscribe(tool(core::ToolHsdDeformity)),
        subscribe(tool(core::ToolAngleMeasure)),
        subscribe(tool(core::ToolDistanceMeasure)),
        subscribe(tool(core::ToolPerimeterMeasure)),
        subscribe(tool(core::ToolVolumeMeasure)),
        subscribe(tool(core::ToolLocalSmooth)),
        subscribe(tool(core::ToolLocalRemesh)),
        subscribe(tool(core::ToolLocalInflate)),
        subscribe(tool(core::ToolLassoCleanup)),
        reconfigure(core::ToolSculpt),
        reconfigure(core::ToolSmoothing),
        reconfigure(core::ToolMold),
        reconfigure(core::ToolSplintFlare),
        reconfigure(core::ToolVolume),
        reconfigure(core::ToolAfoAlign),
        subscribe(tool(core::ToolImport)),
        reconfigure(core::ToolImport),
        subscribe(tool(core::ToolImportCleanup)),
        subscribe(ContainerPart::supportTool(0)),
        subscribe(tool(core::ToolVectorMeasurement)),
        subscribe(tool(core::ToolConstriction)),
        subscribe(tool(core::ToolSculpt)),
        subscribe(tool(core::ToolRegionSelect)),
        subscribe(tool(core::ToolRegionPush)),
        subscribe(tool(core::ToolFlange)),
        subscribe(tool(core::ToolVolume)),
        subscribe(tool(core::ToolInsolesRegionSelection)),
        subscribe(owned(OwnedHandler::TrigonocephalyBackendTool)),
        subscribe(owned(OwnedHandler::DynamicSliceBackendTool)),
        subscribe(owned(OwnedHandler::BasicAnthropometryBackendTool)),
        subscribe(owned(OwnedHandler::AsymmetryBackendTool)),
        subscribe(tool(core::ToolInsolesShell)),
        subscribe(owned(OwnedHandler::FootLandmarkStore)),
        subscribe(tool(core::ToolInsolesLandmarks)),
        subscribe(tool(core::ToolInsolesArchFill)),
        subscribe(tool(core::ToolAnchorExtension)),
        subscribe(tool(core::ToolLegEdgeCurl)),
        subscribe(tool(core::ToolFingerRotationSelection)),
        subscribe(tool(core::ToolFingerRotation)),
        subscribe(owned(OwnedHandler::CranialCaptureHandler)),
        subscribe(tool(core::ToolSplintPattern)),
        subscribe(tool(core::ToolSplintGrow)),
        subscribe(tool(core::ToolSplintPalmarCut)),
        subscribe(tool(core::ToolSplintFlare)),
        subscribe(tool(core::ToolSplintBridge)),
        subscribe(tool(core::ToolStrapSlot)),
        subscribe(tool(core::ToolToeCap)),
        subscribe(tool(core::ToolAfoAlign)),
        subscribe(tool(core::ToolScoliosisLandmark)),
        subscribe(tool(core::ToolMold)),
        subscribe(tool(core::ToolCrop)),
        subscribe(tool(core::ToolLimbLengthening)),
        subscribe(tool(core::ToolHsdHinge)),
        subscribe(tool(core::ToolHsdHole)),
        subscribe(tool(core::ToolHsdLid)),
        subscribe(tool(core::ToolHsdFlatten)),
        subscribe(tool(core::ToolTrimLine)),
        subscribe(tool(core::ToolHsdSlice)),
        subscribe(owned(OwnedHandler::HsdLayerManager)),
        subscribe(owned(OwnedHandler::CranialSymmetryHandler)),
        subscribe(owned(OwnedHandler::HelmetDesign)),
        subscribe(owned(OwnedHandler::CurvatureHeatmapHandler)),
        subscribe(owned(OwnedHandler::HelmetTargetHandler)),
        subscribe(owned(OwnedHandler::HelmetShellPipelineHandler)),
        subscribe(tool(core::ToolDefeature)),
        subscribe(owned(OwnedHandler::CranialTimelineHandler)),
    };
}

} // namespace

unsigned productGroupOf(const ProductFlags& flags)
{
    unsigned groups = 0;
    if (flags.generic)
        groups |= GroupGeneric;
    if (flags.lowerExtremity)
        groups |= GroupLowerExtremity;
    if (flags.upperExtremity)
        groups |= GroupUpperExtremity;
    if (flags.headSocketAnalyses)
        groups |= GroupHeadSocketAnalyses;
    if (flags.headSocketDesign)
        groups |= GroupHeadSocketDesign;
    if (flags.splint)
        groups |= GroupSplint;
    if (flags.afo)
        groups |= GroupAfo;
    if (flags.insoles)
        groups |= GroupInsoles;
    if (flags.scoliosis)
        groups |= GroupScoliosis;
    return groups;
}

const std::vector<PlannedPart>& toolCreationPlan()
{
    static const std::vector<PlannedPart> plan = buildCreationPlan();
    return plan;
}

const std::vector<RegistrationStep>& toolRegistrationOrder()
{
    static const std::vector<RegistrationStep> order = buildRegistrationOrder();
    return order;
}

} // namespace fendral::workspace
