#pragma once

#include <QImage>

#include <atomic>
#include <functional>
#include <string>

class vtkPolyData;

// The flatten step's background pipeline: the inner wall of a volumised helmet shell,
// capped at kFlattenPointBudget points, unrolled, outlined, smoothed and drawn at 1:1 scale
// at 300 DPI. Runs on a worker thread on a surface no other thread uses; reads only the
// cancel flag (between and inside the stages, so a cancel ends the call within a moment) and
// the length unit setting (inch scale bar, caption numbers).

namespace fendral::tools::shellfeatures {

struct FlattenPatternRequest {
    double marginMm = 10.0; // white page margin around the pattern
    double lineWidthMm = 0.5; // width of the contour lines
    double contourSmoothMm = 0.0; // largest shift of a smoothed contour point; 0 = no smoothing
    int unwrapIterations = 40;
    // Caption with %1 width, %2 height (shown unit, 1 decimal), %3 mean and %4 peak
    // distortion (percent, 1 decimal), %5 hole count; empty = no caption. UTF-8.
    std::string captionFormat;
    std::string captionFormatOneHole; // used instead when %5 is 1; empty = captionFormat
    // The pieces the design declares its device to be: a lidded helmet's wall is its front and
    // back (2 wall pieces) beside its 2 locks. 0 wall pieces: the shell is one piece.
    int wallPieces = 0;
    int lockPieces = 0;
};

struct FlattenPatternResult {
    bool ok = false;
    QImage image; // full resolution; null unless ok
    QImage preview; // image scaled to fit 620 x 620, aspect kept; null unless ok
    double widthMm = 0.0; // outline bounding box, without margins
    double heightMm = 0.0;
    double meanDistortionPercent = 0.0;
    double peakDistortionPercent = 0.0;
    int holeCount = 0; // hole loops of the unrolled surface, drawn or not
    std::string statusKey; // "hsd_flatten_status_ready" or the failure's key
    // With kFlattenPiecesKey: the number of separate pieces the shell is in (its text's %1).
    int shellPieces = 0;
};

// Refusals that name the reason: the model is in other pieces than the design declares
// (refused before any work), or it is a closed shell in which no inner wall was found. A model
// of one piece with open edges (not volumised) keeps kFlattenNoInnerKey. A shell in exactly
// the declared pieces is unrolled wall piece by wall piece (the largest ones; the locks are
// left out), the pieces laid side by side on one template, left to right from the largest.
inline constexpr const char* kFlattenPiecesKey = "hsd_flatten_err_pieces";
inline constexpr const char* kFlattenNoWallPairKey = "hsd_flatten_err_no_wall_pair";

// Percent done, 0..100, never decreasing; called on the pipeline's thread.
using FlattenProgress = std::function<void(int percent)>;

// Never throws; every outcome is a result with its status key. The shell is not changed.
FlattenPatternResult buildFlattenPattern(vtkPolyData* shell, const FlattenPatternRequest& request,
                                         const std::atomic<bool>* cancel, const FlattenProgress& progress = {});

} // namespace fendral::tools::shellfeatures
