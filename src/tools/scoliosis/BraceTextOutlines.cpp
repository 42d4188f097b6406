#include "tools/scoliosis/BraceTextOutlines.h"

#include "core/fonts/ProgramFonts.h"

#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QString>
#include <QVector>

#include <cmath>

namespace fendral::tools::scoliosis {

namespace scoliosis = geometry::scoliosis;

namespace {

// Glyphs are drawn at this size and scaled: large enough that flattening their curves stays
// well under a tenth of a millimetre at the letter heights a brace takes.
constexpr qreal kGlyphPixelSize = 100.0;

} // namespace

scoliosis::TextOutlines embossTextOutlines(const std::string& text, double letterHeight, const QRawFont& face,
                                           QString* undrawn)
{
    scoliosis::TextOutlines outlines;
    if (undrawn)
        undrawn->clear();
    const QString line = QString::fromStdString(text).simplified().normalized(QString::NormalizationForm_C);
    if (line.isEmpty() || !(letterHeight > 0.0) || !face.isValid())
        return outlines;
    QRawFont sized = face;
    sized.setPixelSize(kGlyphPixelSize);

    const QVector<quint32> glyphs = sized.glyphIndexesForString(line);
    const QVector<QPointF> advances = sized.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QString missing;
    QSet<uint> seen;
    for (const uint c : line.toUcs4()) {
        if (!QChar::isSpace(c) && !sized.supportsCharacter(c) && !seen.contains(c)) {
            seen.insert(c);
            missing += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        }
    }
    if (!missing.isEmpty()) {
        if (undrawn)
            *undrawn = missing;
        return outlines;
    }

    // One path of all glyphs under the nonzero rule, united: contours that overlap within a
    // glyph (or between touching glyphs) become one outline without crossings.
    QPainterPath drawn;
    drawn.setFillRule(Qt::WindingFill);
    QPointF pen(0.0, 0.0);
    for (int i = 0; i < glyphs.size(); ++i) {
        QPainterPath glyph = sized.pathForGlyph(glyphs[i]);
        glyph.translate(pen);
        drawn.addPath(glyph);
        pen += advances.value(i);
    }
    drawn.setFillRule(Qt::WindingFill);
    const QPainterPath united = drawn.simplified();

    double capHeight = sized.capHeight();
    if (!(capHeight > 1.0))
        capHeight = 0.7 * kGlyphPixelSize;
    const double cx = united.boundingRect().center().x();
    const double scale = letterHeight / capHeight;
    for (const QPolygonF& source : united.toSubpathPolygons()) {
        scoliosis::TextPolygon polygon;
        for (const QPointF& q : source) {
            const std::array<double, 2> p{scale * (q.x() - cx), -(q.y() + capHeight / 2.0) * scale};
            if (!polygon.empty() && std::hypot(p[0] - polygon.back()[0], p[1] - polygon.back()[1]) < 1e-4)
                continue;
            polygon.push_back(p);
        }
        if (polygon.size() > 1 &&
            std::hypot(polygon.back()[0] - polygon.front()[0], polygon.back()[1] - polygon.front()[1]) < 1e-4)
            polygon.pop_back();
        if (polygon.size() >= 3 && std::abs(scoliosis::polygonSignedArea(polygon)) > 1e-4)
            outlines.push_back(std::move(polygon));
    }
    return outlines;
}

scoliosis::TextOutlines embossTextOutlines(const std::string& text, double letterHeight, QString* undrawn)
{
    return embossTextOutlines(text, letterHeight, core::letterFont(kGlyphPixelSize), undrawn);
}

} // namespace fendral::tools::scoliosis
