#include "core/i18n/ProductNames.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>

using namespace fendral;
using namespace fendral::core;

// The name that selects a workspace stays as it is; the user reads its translation, and a
// name that is no product is shown unchanged rather than as a key.
TEST(ProductNames, ProductsReadInTheLanguageAndUnknownNamesStayAsTheyAre)
{
    fendral::test::coreApp();
    fendral::test::useFreshSettings();
    QSettings().setValue("ui/language", "it");
    EXPECT_EQ(productnames::titleKey("Lower Extremity"), "product_lower_extremity");
    EXPECT_EQ(productnames::titleKey("Compare Models"), "product_compare_models");
    EXPECT_EQ(productnames::title("Lower Extremity"), Lang::sFor("it", "product_lower_extremity"));
    EXPECT_NE(productnames::title("Lower Extremity"), "Lower Extremity");
    EXPECT_EQ(productnames::titleKey("lower extremity"), "") << "names are exact, as the workspace factory's";
    EXPECT_EQ(productnames::title("Unknown"), "Unknown");
}
