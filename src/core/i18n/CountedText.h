#pragma once

#include <QString>

namespace fendral::core::Lang {

// The text of a key for a count of n, the count not filled in: the key's "<key>_one" text
// when n is 1 and the table has one, the key's own text otherwise. English and Italian name
// one thing in the singular ("1 source", "1 origine"); Turkish keeps the noun as it is after
// any number, so its "_one" text is the same as the key's.
QString countedFor(const QString& language, const QString& key, qint64 n);
QString counted(const char* key, qint64 n);

} // namespace fendral::core::Lang
