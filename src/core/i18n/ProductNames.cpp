/*
 * Finds a workspace name in a fixed table and has Lang::s put its key into the current language.
 * The match is exact and case-sensitive, so "afo" is no product.
 */
#include "core/i18n/ProductNames.h"

#include "core/i18n/Lang.h"

#include <array>

namespace fendral::core::productnames {

namespace {

struct Product {
    const char* workspaceName;
    const char* titleKey;
};

// The size is spelled out: one row more than it allows does not compile.
constexpr std::array<Product, 10> kProducts{{
    {"Zazo Duroda Zezezozi", "product_head_analysis"},
    {"Vava Vuvavi Rodezi", "product_helmet_design"},
    {"AFO", "product_afo"},
    {"Lower Extremity", "product_lower_extremity"},
    {"Upper Extremity", "product_upper_extremity"},
    {"Selection", "product_upper_extremity_selection"},
    {"Splint", "product_splint"},
    {"Insoles", "product_insoles"},
    {"Scoliosis", "product_scoliosis"},
    {"Compare Models", "product_compare_models"},
}};

} // namespace

QString titleKey(const QString& workspaceName)
{
    for (const Product& product : kProducts) {
        if (workspaceName == QLatin1String(product.workspaceName))
            return QString::fromLatin1(product.titleKey);
    }
    return {};
}

QString title(const QString& workspaceName)
{
    const QString key = titleKey(workspaceName);
    // An empty key marks an unknown name and never reaches Lang::s.
    return key.isEmpty() ? workspaceName : Lang::s(key);
}

} // namespace fendral::core::productnames
