#include "workspace/ToolCreationPlan.h"

namespace fendral {

namespace {

ContainerPart tool(ToolId id)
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

    return {
        {tool(ToolAlignment), always},
        {ContainerPart::supportTool(0), always},
        {tool(ToolCrop), always},
        {tool(ToolHeadAlignment), always},
        {tool(ToolSculpt), always},
        {tool(ToolRegionSelect), always},
        {tool(ToolRegionPush), always},
        {tool(ToolSmoothing), always},
        {tool(ToolDensify), always},
        {tool(ToolUniformRemesh), always},
        {tool(ToolImport), always},
        {tool(ToolImportCleanup), always},
        {tool(ToolAngleMeasure), always},
        {tool(ToolDistanceMeasure), always},
        {tool(ToolPerimeterMeasure), always},
        {tool(ToolVolumeMeasure), always},
        {tool(ToolLocalSmooth), always},
        {tool(ToolLocalRemesh), always},
        {tool(ToolLocalInflate), always},
        {tool(ToolLassoCleanup), always},
        {tool(ToolDefeature), always},
        {tool(ToolVolume), always},
        {tool(ToolConstriction), limbs},
        {tool(ToolFlange), limbs},
        {tool(ToolLegEdgeCurl), lowerLimb},
        {tool(ToolAnchorExtension), lowerLimb},
        {tool(ToolLimbLengthening), lowerLimb},
        {owned(OwnedHandler::HeadSlicer), heads},
        {tool(ToolHelmetSmooth), heads},
        {tool(ToolHsdDeformity), heads},
        {tool(ToolHsdHinge), heads},
        {tool(ToolHsdLid), heads},
        {tool(ToolHsdFlatten), heads},
        {tool(ToolTrimLine), heads},
        {tool(ToolHsdSlice), heads},
        {owned(OwnedHandler::HsdLayerManager), heads},
        {owned(OwnedHandler::CranialSymmetryHandler), heads},
        {owned(OwnedHandler::CurvatureHeatmapHandler), heads},
        {owned(OwnedHandler::HelmetTargetHandler), heads},
        {owned(OwnedHandler::HelmetShellPipelineHandler), heads},
        {tool(ToolTrimLine), trimLines},
        {owned(OwnedHandler::TrigonocephalyBackendTool), headAnalyses},
        {owned(OwnedHandler::DynamicSliceBackendTool), headAnalyses},
        {owned(OwnedHandler::AsymmetryBackendTool), headAnalyses},
        {owned(OwnedHandler::BasicAnthropometryBackendTool), headAnalyses},
        {owned(OwnedHandler::CranialCaptureHandler), headAnalyses},
        {tool(ToolInsolesRegionSelection), insoles},
        {tool(ToolInsolesShell), insoles},
        {tool(ToolInsolesLandmarks), insoles},
        {tool(ToolInsolesArchFill), insoles},
        {tool(ToolVectorMeasurement), upperLimb},
        {tool(ToolFingerRotationSelection), splintAfo},
        {tool(ToolFingerRotation), splintAfo},
        {tool(ToolSplintPattern), splint},
        {tool(ToolSplintPalmarCut), splint},
        {tool(ToolSplintBridge), splint},
        {tool(ToolSplintFlare), splintAfo},
        {tool(ToolStrapSlot), splintAfo},
        {tool(ToolHsdHole), holes},
        {tool(ToolSplintGrow), grow},
        {tool(ToolToeCap), feet},
        {tool(ToolAfoAlign), feet},
        {tool(ToolScoliosisLandmark), scoliosis},
        {tool(ToolMold), moulds},
    };
}

std::vector<RegistrationStep> buildRegistrationOrder()
{
    using Action = RegistrationStep::Action;
    const auto subscribe = [](ContainerPart part) { return RegistrationStep{part, Action::Subscribe}; };
    const auto reconfigure = [](ToolId id) {
        return RegistrationStep{tool(id), Action::ReconfigureOnWorkspaceSelected};
    };
    return {
        subscribe(tool(ToolSmoothing)),
        subscribe(tool(ToolDensify)),
        subscribe(tool(ToolUniformRemesh)),
        subscribe(tool(ToolHelmetSmooth)),
        subscribe(tool(ToolHsdDeformity)),
        subscribe(tool(ToolAngleMeasure)),
        subscribe(tool(ToolDistanceMeasure)),
        subscribe(tool(ToolPerimeterMeasure)),
        subscribe(tool(ToolVolumeMeasure)),
        subscribe(tool(ToolLocalSmooth)),
        subscribe(tool(ToolLocalRemesh)),
        subscribe(tool(ToolLocalInflate)),
        subscribe(tool(ToolLassoCleanup)),
        reconfigure(ToolSculpt),
        reconfigure(ToolSmoothing),
        reconfigure(ToolMold),
        reconfigure(ToolSplintFlare),
        reconfigure(ToolVolume),
        reconfigure(ToolAfoAlign),
        subscribe(tool(ToolImport)),
        reconfigure(ToolImport),
        subscribe(tool(ToolImportCleanup)),
        subscribe(ContainerPart::supportTool(0)),
        subscribe(tool(ToolVectorMeasurement)),
        subscribe(tool(ToolConstriction)),
        subscribe(tool(ToolSculpt)),
        subscribe(tool(ToolRegionSelect)),
        subscribe(tool(ToolRegionPush)),
        subscribe(tool(ToolFlange)),
        subscribe(tool(ToolVolume)),
        subscribe(tool(ToolInsolesRegionSelection)),
        subscribe(owned(OwnedHandler::BasicAnthropometryBackendTool)),
        subscribe(owned(OwnedHandler::AsymmetryBackendTool)),
        subscribe(tool(ToolInsolesShell)),
        subscribe(tool(ToolInsolesLandmarks)),
        subscribe(tool(ToolInsolesArchFill)),
        subscribe(tool(ToolAnchorExtension)),
        subscribe(tool(ToolLegEdgeCurl)),
        subscribe(tool(ToolFingerRotationSelection)),
        subscribe(tool(ToolFingerRotation)),
        subscribe(owned(OwnedHandler::CranialCaptureHandler)),
        subscribe(tool(ToolSplintPattern)),
        subscribe(tool(ToolSplintGrow)),
        subscribe(tool(ToolSplintPalmarCut)),
        subscribe(tool(ToolSplintFlare)),
        subscribe(tool(ToolSplintBridge)),
        subscribe(tool(ToolStrapSlot)),
        subscribe(tool(ToolToeCap)),
        subscribe(tool(ToolAfoAlign)),
        subscribe(tool(ToolScoliosisLandmark)),
        subscribe(tool(ToolMold)),
        subscribe(tool(ToolCrop)),
        subscribe(tool(ToolLimbLengthening)),
        subscribe(tool(ToolHsdHinge)),
        subscribe(tool(ToolHsdHole)),
        subscribe(tool(ToolHsdLid)),
        subscribe(tool(ToolHsdFlatten)),
        subscribe(tool(ToolTrimLine)),
        subscribe(tool(ToolHsdSlice)),
        subscribe(owned(OwnedHandler::HsdLayerManager)),
        subscribe(owned(OwnedHandler::CranialSymmetryHandler)),
        subscribe(owned(OwnedHandler::CurvatureHeatmapHandler)),
        subscribe(owned(OwnedHandler::HelmetTargetHandler)),
        subscribe(owned(OwnedHandler::HelmetShellPipelineHandler)),
        subscribe(tool(ToolDefeature)),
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

} // namespace fendral
