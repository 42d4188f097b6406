/*
 * Declares a function that reads its input by const reference and returns a new vector.
 */
#pragma once

#include <vector>

std::vector<double> smoothed(const std::vector<double>& values);
