#pragma once

#include "torso/brace/BraceEmboss.h"

#include <string>

class QRawFont;
class QString;

namespace fendral::tools::scoliosis {

// The outlines of a line of text, scaled so the capital height is letterHeight mm and laid as
// embossText takes them: each glyph's contours united (a face that draws a letter from
// overlapping strokes still gives one outline per letter part), so every outline is simple
// and none crosses another. Reads the faces as files, so it needs no application font and
// may run on any thread once a QGuiApplication exists.
// No outlines for a text of only white space or a letter height of 0 or less, nor for a text
// with a character the face has no glyph for; those characters are named in *undrawn.
geometry::scoliosis::TextOutlines embossTextOutlines(const std::string& text, double letterHeight, const QRawFont& face,
                                                     QString* undrawn = nullptr);

// The same in the program's letter face (the shipped Inter Bold).
geometry::scoliosis::TextOutlines embossTextOutlines(const std::string& text, double letterHeight,
                                                     QString* undrawn = nullptr);

} // namespace fendral::tools::scoliosis
