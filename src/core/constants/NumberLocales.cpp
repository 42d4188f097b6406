/*
 * Keeps two separate mutable C locales per thread, so changing one affects neither the other nor
 * any other thread.
 */
#include "core/constants/NumberLocales.h"

namespace fendral::core::constants {

QLocale& measurementNumberLocale()
{
    thread_local QLocale locale(QLocale::C, QLocale::AnyScript, QLocale::AnyTerritory);
    return locale;
}

QLocale& plainNumberLocale()
{
    thread_local QLocale locale(QLocale::C, QLocale::AnyScript, QLocale::AnyTerritory);
    return locale;
}

} // namespace fendral::core::constants
