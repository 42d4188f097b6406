#pragma once

// Whether text is drawn with real glyphs: each character laid out in the given font, with the
// fallback fonts the platform adds, and looked for among the glyphs that layout chose. A
// character no installed font has comes out as glyph 0, the missing-glyph box.

#include <QFont>
#include <QGlyphRun>
#include <QSet>
#include <QString>
#include <QTextLayout>

namespace fendral::test {

// The characters of text (spaces and line breaks aside) drawn as the missing-glyph box in
// font, each once, in the order met.
inline QString charactersWithoutGlyph(const QString& text, const QFont& font)
{
    QString missing;
    QSet<char32_t> seen;
    for (const char32_t c : text.toUcs4()) {
        if (seen.contains(c) || QChar::isSpace(c) || c < 0x20)
            continue;
        seen.insert(c);
        const QString single = QString::fromUcs4(&c, 1);
        QTextLayout layout(single, font);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
        bool drawn = false;
        for (const QGlyphRun& run : layout.glyphRuns())
            for (const quint32 glyph : run.glyphIndexes())
                drawn = drawn || glyph != 0;
        if (!drawn)
            missing += single;
    }
    return missing;
}

} // namespace fendral::test
