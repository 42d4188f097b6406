#pragma once

// The brace shell as the shell step builds it from a design's mould: the torso's piece of the
// trimmed surface, its holes and slots cut, the solid shell (buildSolidShell), then the embossed letters
// united with its wall by the exact boolean, or left off with the reason. Pure geometry; the
// job owns copies of what it reads, so it runs on a worker. The letters' outlines need the
// font, so braceShellJob runs where a Qt GUI application exists.

#include "torso/brace/BraceEmboss.h"
#include "torso/brace/BraceShellBuilder.h"
#include "torso/design/BraceDesign.h"
#include "torso/design/BraceFeatureLayout.h"
#include "torso/design/MouldJob.h"

#include <atomic>
#include <string>

namespace fendral::tools::scoliosis {

struct BraceShellJob {
    vtkSmartPointer<vtkPolyData> surface; // the job's own copy of the trimmed brace surface
    fendral::scoliosis::BraceFeatureLayout features;
    fendral::scoliosis::BraceDesign design;
    fendral::scoliosis::TorsoAxis axis;
    geometry::scoliosis::TextOutlines outlines; // empty: no letters
    // The characters of the text the letter face has no glyph for (UTF-8); the text is then
    // left off, with them named.
    std::string lettersWithoutGlyph;
    double textHeight = 0.0;
    double textAngle = 0.0;
    geometry::scoliosis::ShellBuildParams params;
};

// The job for the design's shell on the mould's trimmed surface (copied) with its features:
// the letters' outlines, their height over the ASIS and an angle clear of the opening.
BraceShellJob braceShellJob(const fendral::scoliosis::MouldResult& mould,
                            const fendral::scoliosis::BraceFeatureLayout& features,
                            const fendral::scoliosis::BraceDesign& design);

struct BraceShellOutcome {
    geometry::scoliosis::ShellBuildResult result;
    // Bodies apart from the torso in the trimmed surface (arms scanned apart from it), left out
    // of the wall.
    int piecesLeftOut = 0;
    // Letters were asked for and are not on the shell.
    bool embossFailed = false;
    // Why letters that were placed could not be joined to the wall (empty when they were, or
    // when none could be placed).
    std::string embossRefusedKey;
    // The job's lettersWithoutGlyph when the text was left off for them.
    std::string lettersWithoutGlyph;
};

// cancel (not null) is read between the stages; progress hears rising percentages with the
// key of the stage.
BraceShellOutcome buildBraceShell(const BraceShellJob& job, const std::atomic<bool>* cancel,
                                  const geometry::scoliosis::ShellProgress& progress);

} // namespace fendral::tools::scoliosis
