#pragma once

#include <QString>

#include <array>

class QComboBox;

namespace fendral::scoliosis::ui {

// Short names of the vertebra level index: "C7" at 0 and below, "T1".."T12" for 1..12,
// "L1".."L5" for 13..17, "S1" from 18.
QString vertebraLevelLabel(int level);
// Fills a level list with T1 .. L5, the level index 1..17 as item data.
void fillLevelCombo(QComboBox* combo);

// A value of an eight-sector table (centres 0, 45, ..., 315 degrees) at any angle: periodic
// uniform Catmull-Rom interpolation, exact at the centres.
double sectorTableAt(const std::array<double, 8>& values, double angleDeg);

} // namespace fendral::scoliosis::ui
