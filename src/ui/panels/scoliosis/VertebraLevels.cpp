/*
 * Turns a spine level index into its short label, for plain text or as combo box entries, and
 * reads a table of eight sectors as a smooth closed curve around the circle.
 */
#include "ui/panels/scoliosis/VertebraLevels.h"

#include <QComboBox>

#include <cmath>

namespace fendral::scoliosis::ui {

QString vertebraLevelLabel(int level)
{
    if (level <= 0)
        return QStringLiteral("C7");
    if (level <= 12)
        return QStringLiteral("T%1").arg(level);
    if (level <= 17)
        return QStringLiteral("L%1").arg(level - 12);
    return QStringLiteral("S1");
}

void fillLevelCombo(QComboBox* combo)
{
    for (int level = 1; level <= 17; ++level)
        combo->addItem(vertebraLevelLabel(level), level);
}

double sectorTableAt(const std::array<double, 8>& values, double angleDeg)
{
    // fmod keeps the sign of its input, so -30 stays -30 and becomes 330 below.
    double a = std::fmod(angleDeg, 360.0);
    if (a < 0.0)
        a += 360.0;
    const double t = a / 45.0;
    const int i = static_cast<int>(std::floor(t));
    const double u = t - i;
    // Wraps neighbours around the circle: 350 degrees gives i = 7, so p2 and p3 come from sectors
    // 0 and 1.
    auto at = [&](int k) { return values[std::size_t(((k % 8) + 8) % 8)]; };
    const double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    return 0.5 * (2.0 * p1 + (p2 - p0) * u + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * u * u +
                  (3.0 * p1 - p0 - 3.0 * p2 + p3) * u * u * u);
}

} // namespace fendral::scoliosis::ui
