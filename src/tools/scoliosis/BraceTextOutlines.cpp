#include "tools/scoliosis/BraceTextOutlines.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainterPath>
#include <QString>

#include <cmath>

namespace fendral::tools::scoliosis {

using geometry::scoliosis::polygonSignedArea;
using geometry::scoliosis::TextOutlines;
using geometry::scoliosis::TextPolygon;

TextOutlines embossTextOutlines(const std::string& text, double letterHeight)
{
    TextOutlines outlines;
    const QString simplified = QString::fromStdString(text).simplified();
    if (simplified.isEmpty() || !(letterHeight > 0.0))
        return outlines;
    QFont font = QGuiApplication::font();
    font.setPixelSize(100);
    font.setWeight(QFont::Bold);
    QPainterPath path;
    path.addText(0.0, 0.0, font, simplified);
    double capHeight = QFontMetricsF(font).capHeight();
    if (!(capHeight > 1.0))
        capHeight = 70.0;
    const double cx = path.boundingRect().center().x();
    const double scale = letterHeight / capHeight;
    for (const QPolygonF& source : path.toSubpathPolygons()) {
        TextPolygon polygon;
        for (const QPointF& q : source) {
            const std::array<double, 2> p{scale * (q.x() - cx), -(q.y() + capHeight / 2.0) * scale};
            if (!polygon.empty() && std::hypot(p[0] - polygon.back()[0], p[1] - polygon.back()[1]) < 1e-4)
                continue;
            polygon.push_back(p);
        }
        if (polygon.size() > 1 &&
            std::hypot(polygon.back()[0] - polygon.front()[0], polygon.back()[1] - polygon.front()[1]) < 1e-4)
            polygon.pop_back();
        if (polygon.size() >= 3 && std::abs(polygonSignedArea(polygon)) > 1e-4)
            outlines.push_back(std::move(polygon));
    }
    return outlines;
}

} // namespace fendral::tools::scoliosis
