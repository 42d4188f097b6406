#pragma once

// Whether text is drawn with real glyphs of the font it is shown in: each character looked up
// in that font's own face, with no fallback font of the machine's, so the answer is the same
// on every machine (the program ships its font; a character only some desktop font has would
// be a box elsewhere).

#include <QFont>
#include <QRawFont>
#include <QSet>
#include <QString>

namespace fendral::test {

// The characters of text (spaces and line breaks aside) the face font resolves to has no
// glyph for, each once, in the order met.
inline QString charactersWithoutGlyph(const QString& text, const QFont& font)
{
    const QRawFont face = QRawFont::fromFont(font);
    QString missing;
    QSet<char32_t> seen;
    for (const char32_t c : text.toUcs4()) {
        if (seen.contains(c) || QChar::isSpace(c) || c < 0x20)
            continue;
        seen.insert(c);
        if (!face.isValid() || !face.supportsCharacter(c))
            missing += QString::fromUcs4(&c, 1);
    }
    return missing;
}

} // namespace fendral::test
