#pragma once

#include <QString>

namespace fendral::tools::helmet {

// The longest bounding-box side of an infant's head scan between 3 and 18 months, with some
// neck or shoulders scanned along, in mm. Outside it the scan's unit is most likely wrong.
inline constexpr double kInfantHeadShortestSideMm = 90.0;
inline constexpr double kInfantHeadLongestSideMm = 320.0;

bool isPlausibleInfantHead(double longestSideMm);

// Why a scan of this size is questioned before a helmet is designed on it, in the interface
// language, naming the import's unit factor when it was not 1; empty for a plausible size or
// no scan (a side not above 0).
QString infantHeadSizeQuestion(double longestSideMm, double unitFactor);

} // namespace fendral::tools::helmet
