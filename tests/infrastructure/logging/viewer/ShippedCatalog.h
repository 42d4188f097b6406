#pragma once

#include "infrastructure/logging/viewer/LogEventCatalog.h"

#include <gtest/gtest.h>

namespace fendral::test {

// The catalog compiled into the program, loaded once per test process.
inline const diagnostics::viewer::LogEventCatalog& shippedCatalog()
{
    static diagnostics::viewer::LogEventCatalog catalog;
    if (!catalog.loaded) {
        QString error;
        EXPECT_TRUE(catalog.load(QStringLiteral(":/src/resources/log_event_catalog.json"), &error))
            << error.toStdString();
    }
    return catalog;
}

} // namespace fendral::test
