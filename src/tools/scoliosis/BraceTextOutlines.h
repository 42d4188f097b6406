#pragma once

#include "geometry/scoliosis/BraceEmboss.h"

#include <string>

namespace fendral::tools::scoliosis {

// The outlines of a line of text in the system font's bold face, scaled so the capital height
// is letterHeight mm and laid as embossText takes them. Needs a Qt GUI application (the font).
// No outlines for a text of only white space or a letter height of 0 or less.
geometry::scoliosis::TextOutlines embossTextOutlines(const std::string& text, double letterHeight);

} // namespace fendral::tools::scoliosis
