#pragma once

#include <QString>

#include <vector>

namespace fendral::tools {

// The longest bounding-box side a product's scan has, in mm, with the texts that question a
// scan outside it. Outside the range the scan's unit is most likely wrong.
struct ScanSizeRange {
    double shortestMm = 0.0;
    double longestMm = 0.0;
    const char* titleKey = "";
    const char* questionKey = ""; // %1 the side, %2 and %3 the range
    const char* scaledQuestionKey = ""; // %1 the side, %2 the import's unit factor, %3 and %4 the range
    const char* blockedKey = ""; // %1 the side
};

// An infant's head between 3 and 18 months, with some neck or shoulders scanned along.
inline constexpr ScanSizeRange kInfantHeadScan{90.0,
                                               320.0,
                                               "hsd_head_size_title",
                                               "hsd_head_size_question",
                                               "hsd_head_size_question_scaled",
                                               "hsd_head_size_blocked"};
// A trunk for a brace, a child's from the pelvis to C7 up to an adult's with hips and shoulders.
inline constexpr ScanSizeRange kTorsoScan{250.0,
                                          950.0,
                                          "sco_scan_size_title",
                                          "sco_scan_size_question",
                                          "sco_scan_size_question_scaled",
                                          "sco_scan_size_blocked"};

bool isPlausibleScanSize(const ScanSizeRange& range, double longestSideMm);

// Why a scan of this size is questioned, in the interface language, naming the import's unit
// factor when it was not 1; empty for a plausible size or no scan (a side not above 0).
QString scanSizeQuestion(const ScanSizeRange& range, double longestSideMm, double unitFactor);

// The reason a refused size holds the later steps back, in the interface language.
QString scanSizeBlockedReason(const ScanSizeRange& range, double longestSideMm);

// The factors among the common unit changes (×10, ×25.4, ×100, ×1000 and their inverses) that
// bring the side into the range, the one nearest the range's middle first; at most two, none
// for a plausible size or no scan.
std::vector<double> scanScaleChoices(const ScanSizeRange& range, double longestSideMm);

} // namespace fendral::tools
