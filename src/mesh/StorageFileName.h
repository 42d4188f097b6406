#pragma once

#include <QString>

#include <string>

namespace fendral::mesh {

// A storage-safe form of a file name: Turkish dotless and dotted i mapped to i and I,
// accents dropped, blanks turned to "_", a few letters spelled out (Æ AE, ß ss, Ł L, ...),
// anything else outside [A-Za-z0-9._-] dropped; a base left without a letter or digit
// becomes "file". UTF-8 result. Pure.
std::string storageFileName(const QString& name);

} // namespace fendral::mesh
