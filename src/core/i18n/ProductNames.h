#pragma once

#include <QString>

namespace fendral::core {

// The products a clinician opens from the welcome screen. Each is known inside the program
// by its display name ("Lower Extremity", "AFO", ...), which selects the workspace and must
// never change; what the user reads is the translation of its key. Pure functions; any thread.
namespace productnames {

// Translation key of a product's name ("product_lower_extremity" for "Lower Extremity");
// empty for a name that is no product.
QString titleKey(const QString& workspaceName);

// The product's name in the current language; the given name itself for an unknown one.
QString title(const QString& workspaceName);

} // namespace productnames

} // namespace fendral::core
