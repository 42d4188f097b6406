#pragma once

#include <QLocale>

namespace fendral::core::constants {

// Per-thread C locales: numbers formatted with them always use '.' as decimal separator,
// whatever the interface language. The measurement formatting may change its decimal
// separator for the length of a report build and restore it afterwards.
QLocale& measurementNumberLocale();
QLocale& plainNumberLocale();

} // namespace fendral::core::constants
