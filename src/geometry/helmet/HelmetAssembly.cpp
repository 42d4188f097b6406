/*
 * Plans strap slots and vents on the prepared liner, cuts them all in one pass, then matches the
 * boundary loops of the cut liner back to the planned sites, so that a plan entry survives only
 * when a hole of its own is found. The plans are copied before the cut, because the lists in the
 * result are emptied and refilled from those copies. The solid shell is built last, from the cut
 * liner, and the valid flag can become true only at the very end, after the shell has been
 * measured. The stages share one result that gathers counts, areas and log lines, so an early
 * return still carries what was found up to there.
 */
#include "geometry/helmet/HelmetAssembly.h"

#include "geometry/helmet/LinerCut.h"
#include "geometry/helmet/ShellSolidMeasures.h"

#include <vtkPolyData.h>

#include <cstdio>

namespace fendral::tools::helmet::shell {

namespace {

// Gives one decimal for log text, so 12.34 becomes "12.3". A number too long for the buffer is cut
// short by snprintf, not written past its end.
std::string assemblyCoordinate(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.1f", value);
    return text;
}

// Brings container sizes to the signed type of the result's counters, so comparisons and
// differences with them are signed and may go below zero.
std::int32_t assemblyCount(std::size_t count)
{
    return static_cast<std::int32_t>(count);
}

} // namespace

std::vector<SlotSiteRequest> generatedSlotRequests(vtkPolyData* liner, const HelmetAssemblyParams& params)
{
    // Anchor points win over placement by bounds, and the liner is then not read at all. With no
    // anchors and no liner the list stays empty.
    std::vector<Vec3> centres = params.anchorPoints;
    if (centres.empty() && liner != nullptr) {
        double b[6];
        liner->GetBounds(b);
        const double midX = (b[0] + b[1]) / 2.0;
        const double spanX = b[1] - b[0];
        const double y = (b[2] + b[3]) / 2.0;
        const double z = b[4] + 0.35 * (b[5] - b[4]);
        // The centres lie 0.42 of the width to either side of the middle. For x bounds of -80 and
        // 80 the span is 160, which puts them at x = -67.2 and 67.2. They come from the bounding
        // box alone, so they need not lie on the surface.
        centres = {{midX - 0.42 * spanX, y, z}, {midX + 0.42 * spanX, y, z}};
    }
    std::vector<SlotSiteRequest> requests;
    requests.reserve(centres.size());
    for (const Vec3& centre : centres) {
        SlotSiteRequest request;
        request.centre = centre;
        request.upHint = params.slotUpHint;
        // A generated request carries no axis direction of its own, only the up hint. Its size is
        // fixed here at 20 x 4 x 15 mm and does not follow the parameters.
        request.axis = {0.0, 0.0, 0.0};
        request.lengthMm = 20.0;
        request.widthMm = 4.0;
        request.depthMm = 15.0;
        requests.push_back(request);
    }
    return requests;
}

namespace {

// The strap slots (asked for, else placed when sites may be generated) and the vents, or the
// vent cap alone without vents, planned on the liner into the result.
void planOpenings(vtkPolyData* liner, const LinerContext& context, const HelmetAssemblyParams& params,
                  HelmetAssemblyResult& result)
{
    // Sites asked for take precedence, and one of them is enough to turn generation off. With none
    // asked for and autoSites off, the planner gets an empty list.
    std::vector<SlotSiteRequest> requests = params.siteRequests;
    const bool generated = requests.empty() && params.autoSites;
    if (generated) {
        requests = generatedSlotRequests(liner, params);
    }
    result.slotPlan = planStrapSlots(context, requests, params, &result.log);
    // Must follow the planner call, whose returned plan replaces the whole slotPlan and would
    // overwrite a flag set earlier.
    result.slotPlan.sitesGenerated = generated;

    if (params.ventsEnabled) {
        // Vents come after the slots because the vent planner is given the slot list just planned.
        result.ventPlan = planVents(context, params, &result.slotPlan.slotList, &result.log);
    } else {
        // The cap is filled without vents too, since the open-area ratio is later taken against
        // the plan's capAreaMm2.
        fillVentCap(result.ventPlan, context, params);
    }
}

// One cutting tool per planned slot, then one per planned vent.
std::vector<Tool> openingTools(const std::vector<StrapSlotPlan>& plannedSlots,
                               const std::vector<VentPlan>& plannedVents)
{
    std::vector<Tool> tools;
    tools.reserve(plannedSlots.size() + plannedVents.size());
    for (const StrapSlotPlan& slot : plannedSlots) {
        tools.push_back(makeSlotTool(slot.centre, slot.axis, slot.up, slot.lengthMm, slot.widthMm, slot.depthMm));
    }
    for (const VentPlan& vent : plannedVents) {
        tools.push_back(makeVentTool(vent));
    }
    return tools;
}

// Keeps in the result the slots and vents that opened a hole of their own, each with the area
// it opened, and counts and logs those that did not.
void keepOpenedSites(const HoleSiteMatch& match, const std::vector<StrapSlotPlan>& plannedSlots,
                     const std::vector<VentPlan>& plannedVents, HelmetAssemblyResult& result)
{
    // The planned slots must be a separate copy and not a reference to this list, or clearing it
    // would empty the input of the loop below. The same holds for the vents.
    result.slotPlan.slotList.clear();
    for (std::size_t s = 0; s < plannedSlots.size(); ++s) {
        // The match holds its counts and areas by index in planning order, so s means the same
        // slot in both. The lists must not be reordered between matching and this loop.
        if (match.slotHoleCounts[s] < 1) {
            ++result.slotPlan.lostInCutCount;
            const Vec3& c = plannedSlots[s].centre;
            result.log.push_back("Yuva (" + assemblyCoordinate(c[0]) + ", " + assemblyCoordinate(c[1]) + ", " +
                                 assemblyCoordinate(c[2]) +
                                 ") ayrı delik döngüsü vermedi (kesmedi ya da başka açıklıkla birleşti), atıldı");
            continue;
        }
        StrapSlotPlan kept = plannedSlots[s];
        kept.openedAreaMm2 = match.slotHoleAreas[s];
        // Only kept slots add to the total, so it equals the sum over the list that is returned.
        result.slotOpenAreaMm2 += kept.openedAreaMm2;
        result.slotPlan.slotList.push_back(kept);
    }
    result.ventPlan.vents.clear();
    for (std::size_t v = 0; v < plannedVents.size(); ++v) {
        if (match.ventHoleCounts[v] < 1) {
            // A lost vent is only counted here, without a line of its own as a slot gets; the
            // shortfall lines written later give the totals.
            ++result.ventPlan.notCutCount;
            continue;
        }
        VentPlan kept = plannedVents[v];
        kept.openedAreaMm2 = match.ventHoleAreas[v];
        result.ventOpenAreaMm2 += kept.openedAreaMm2;
        result.ventPlan.vents.push_back(kept);
    }
    result.keptSlotCount = assemblyCount(result.slotPlan.slotList.size());
    result.keptVentCount = assemblyCount(result.ventPlan.vents.size());
}

// Logs what the cut left unmatched and where fewer openings opened than were planned or asked.
void logOpeningShortfalls(const HelmetAssemblyParams& params, const HoleSiteMatch& match, std::size_t plannedSlots,
                          std::size_t plannedVents, HelmetAssemblyResult& result)
{
    // Loops that belong to no site should be just those the liner had before the cut. With 1 loop
    // at the start, 1 unmatched is expected, while 0 or 2 is logged.
    if (result.inputHoleCount != match.unmatchedCount) {
        result.log.push_back("Site'a eşlenmeyen sınır döngüsü " + std::to_string(match.unmatchedCount) + " (girdide " +
                             std::to_string(result.inputHoleCount) + "): delik açık kenarla birleşmiş olabilir");
    }
    // Compares with the plan and so shows losses in the cut, while the next check compares with
    // the number asked for and also covers vents that were never planned. With 20 requested, 18
    // planned and 17 kept, both lines appear.
    if (result.keptVentCount < assemblyCount(plannedVents)) {
        result.log.push_back(std::to_string(plannedVents) + " vent planlandı, " + std::to_string(result.keptVentCount) +
                             " ayrı delik ölçüldü");
    }
    if (params.ventsEnabled && params.requestedVents > 0 && result.keptVentCount < params.requestedVents) {
        result.log.push_back(ventShortfallReport(params, result.ventPlan, result.keptVentCount));
    }
    if (result.keptSlotCount < assemblyCount(plannedSlots)) {
        result.log.push_back(std::to_string(plannedSlots) + " yuva planlandı, " + std::to_string(result.keptSlotCount) +
                             " ayrı delik ölçüldü");
    }
}

// Counts and logs the perforated liner's non-manifold edges and pinch vertices.
void measurePerforatedLiner(HelmetAssemblyResult& result)
{
    // Replaces the -1 of "not measured". These figures decide the manifold flag only when no solid
    // is built; otherwise the solid shell's own counts do.
    result.linerNonManifoldEdges = countFeatureEdges(result.perforatedLiner, FeatureEdgeKind::NonManifold);
    result.linerPinchVertices = countPinchVertices(result.perforatedLiner);
    if (result.linerNonManifoldEdges > 0) {
        result.log.push_back("Delinmiş iç yüzeyde " + std::to_string(result.linerNonManifoldEdges) +
                             " non-manifold kenar");
    }
    if (result.linerPinchVertices > 0) {
        result.log.push_back("Delinmiş iç yüzeyde " + std::to_string(result.linerPinchVertices) +
                             " papyon (pinch) vertex");
    }
}

// Counts and logs the solid shell's open and non-manifold edges and pinch vertices, and sets
// whether it is watertight and manifold.
void measureSolidShell(HelmetAssemblyResult& result)
{
    result.shellBoundaryEdges = countFeatureEdges(result.shell, FeatureEdgeKind::Boundary);
    result.shellNonManifoldEdges = countFeatureEdges(result.shell, FeatureEdgeKind::NonManifold);
    result.shellPinchVertices = countPinchVertices(result.shell);
    result.watertight = result.shellBoundaryEdges == 0;
    // Pinch vertices are tested apart from edges, because two sheets that touch in a single point
    // can have sound edges everywhere and still not be manifold there.
    result.manifold = result.shellNonManifoldEdges == 0 && result.shellPinchVertices == 0;
    if (result.shellPinchVertices > 0) {
        result.log.push_back("Katı kabukta " + std::to_string(result.shellPinchVertices) + " papyon (pinch) vertex");
    }
    if (!result.watertight) {
        result.log.push_back("Montaj: katı kabuk su geçirmez değil (" + std::to_string(result.shellBoundaryEdges) +
                             " sınır kenarı) → valid=false");
    }
}

} // namespace

HelmetAssemblyResult assembleLinerAndOpenings(vtkPolyData* innerSurface, const HelmetAssemblyParams& params,
                                              vtkPolyData* headScan, const std::atomic<bool>* cancel,
                                              vtkPolyData* foamContact)
{
    HelmetAssemblyResult result;
    // Polls the flag and, once it is set, drops the shell and marks the result. The answer comes
    // from result.cancelled, so it stays true even if the flag is cleared later. The perforated
    // liner, the plans and the log gathered so far are kept.
    const auto stopped = [cancel, &result]() {
        if (cancel && cancel->load()) {
            result.cancelled = true;
            result.shell = nullptr;
            result.valid = false;
        }
        return result.cancelled;
    };
    const auto liner = prepareAssemblyLiner(innerSurface);
    if (liner == nullptr) {
        result.log.emplace_back("Boş inner liner");
        return result;
    }
    if (stopped()) {
        return result;
    }
    // The context, the area and the cut all use the prepared liner and not the caller's surface,
    // so planned sites and measured areas refer to the same mesh.
    const LinerContext context = buildLinerContext(liner);
    result.linerAreaMm2 = surfaceArea(liner);
    // Taken before the cut as the baseline for newHoleCount and for the check on unmatched loops.
    result.inputHoleCount = assemblyCount(context.holes.size());
    planOpenings(liner, context, params, result);

    // Copied by value, since keepOpenedSites clears and refills the lists in the result.
    const std::vector<StrapSlotPlan> plannedSlots = result.slotPlan.slotList;
    const std::vector<VentPlan> plannedVents = result.ventPlan.vents;
    const std::vector<Tool> tools = openingTools(plannedSlots, plannedVents);
    if (stopped()) {
        return result;
    }
    int regions = 1;
    result.perforatedLiner = cutPrepared(liner, tools, &regions);
    if (stopped()) {
        return result;
    }
    if (regions > 1) {
        result.log.push_back("Kesim iç yüzeyi " + std::to_string(regions) + " parçaya böldü; en büyük parça tutuldu");
    }
    // Nothing can be matched on an empty surface, so the plans are cleared to keep the result from
    // listing openings that do not exist. The kept counts are still 0 and valid is still false.
    if (result.perforatedLiner == nullptr || result.perforatedLiner->GetNumberOfCells() == 0) {
        result.log.emplace_back("Delik açımı iç yüzeyi boşalttı");
        result.slotPlan.slotList.clear();
        result.ventPlan.vents.clear();
        return result;
    }

    // Covers everything the cut took away, including any smaller pieces dropped when the liner
    // fell apart, so it can exceed the summed slot and vent areas.
    result.removedAreaMm2 = result.linerAreaMm2 - surfaceArea(result.perforatedLiner);
    const std::vector<BoundaryHole> holes = collectBoundaryHoles(result.perforatedLiner);
    const HoleSiteMatch match = matchHolesToSites(holes, plannedSlots, plannedVents);
    keepOpenedSites(match, plannedSlots, plannedVents, result);
    // With 1 loop before and 5 after, this is 4. An opening that merges with an existing loop adds
    // none, and the figure can even fall below zero when loops join.
    result.newHoleCount = assemblyCount(holes.size()) - result.inputHoleCount;
    // A cap of practically no area gives a ratio of 0 instead of a division by zero.
    result.ventOpenAreaRatio =
        result.ventPlan.capAreaMm2 > 1e-9 ? result.ventOpenAreaMm2 / result.ventPlan.capAreaMm2 : 0.0;
    logOpeningShortfalls(params, match, plannedSlots.size(), plannedVents.size(), result);
    measurePerforatedLiner(result);

    if (!params.buildSolid) {
        // A perforated liner alone is no helmet: without a solid the assembly is not valid.
        result.manifold = result.linerNonManifoldEdges == 0 && result.linerPinchVertices == 0;
        result.watertight = false;
        result.valid = false;
        return result;
    }

    if (stopped()) {
        return result;
    }
    result.solidResult =
        SolidHelmetBuilder::build(result.perforatedLiner, headScan, params.solidParams, cancel, foamContact);
    // The shell has not been taken over yet, so it is still null here, as a cancelled result
    // requires. The builder's log lines are not copied in this case.
    if (result.solidResult.cancelled) {
        result.cancelled = true;
        return result;
    }
    result.shell = result.solidResult.solid;
    result.log.insert(result.log.end(), result.solidResult.log.begin(), result.solidResult.log.end());
    // A solid without points is turned into null, so a caller that tests the pointer alone does
    // not take it for a shell.
    if (result.shell == nullptr || result.shell->GetNumberOfPoints() == 0) {
        result.shell = nullptr;
        result.valid = false;
        return result;
    }
    measureSolidShell(result);
    // This late poll also throws away a finished shell, though its edge and vertex counts stay in
    // the result.
    if (stopped()) {
        return result;
    }
    result.shellVolumeCc = filledVolumeCc(result.shell);
    // The volume is in cubic centimetres, so the density counts as grams per cubic centimetre: 400
    // cc at 1.2 gives 480 g. A density of zero or less gives a mass of 0 and does not affect
    // validity.
    result.shellMassG = params.materialDensity > 0.0 ? result.shellVolumeCc * params.materialDensity : 0.0;
    // One closed part: a shell that came out in pieces is no helmet, however closed each is.
    result.valid =
        result.solidResult.valid && result.watertight && result.manifold && result.solidResult.partCount == 1;
    return result;
}

} // namespace fendral::tools::helmet::shell
