/*
 * Returns a copy of the input unchanged; empty input gives an empty vector.
 */
#include "tools/family/Kernel.h"

std::vector<double> smoothed(const std::vector<double>& values) { return values; }
