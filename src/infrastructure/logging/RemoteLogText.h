#pragma once

#include <QString>

namespace fendral::diagnostics {

// Texts bound for the remote log tables.

// Replaces every file path in the text (a run of non-blank characters holding at least two
// slashes or backslashes, or starting at a drive letter) with "<path>": file names of
// scans often carry the patient's name, and no such name leaves the computer in a log row.
QString withoutFilePaths(const QString& text);

// The first maxChars characters followed by U+2026 when the text is longer; a surrogate
// pair is never split.
QString cutForLog(const QString& text, int maxChars);

} // namespace fendral::diagnostics
