#pragma once

#include "core/Result.h"

#include <QRawFont>
#include <QString>

namespace fendral::core {

// The program's own faces: Inter, and DejaVu Sans Mono for fixed-width text (logs, codes),
// compiled into the resources under ":/src/resources/fonts" with their licences, so text is
// laid out and letters are embossed the same on every machine, whatever fonts its desktop has.
inline constexpr const char* kProgramFontFamily = "Inter";
inline constexpr const char* kProgramMonospaceFamily = "DejaVu Sans Mono";

// Registers the shipped faces with the application's font database and makes Inter the
// application font, keeping its point size; the generic "monospace" family then names the
// shipped fixed-width face. Needs a QGuiApplication; call it on the GUI
// thread. Idempotent. On failure (a face missing from the resources or unreadable) the
// application font is left as it is and the key of the reason is returned: the caller
// logs it, the program never falls back silently.
Result<QString> installProgramFonts();

// The bold face embossed letters are cut from, read straight from its file in the
// resources: independent of the font database and of the application font. Invalid
// (QRawFont::isValid() false) only when the resource is missing.
QRawFont letterFont(qreal pixelSize);

} // namespace fendral::core
