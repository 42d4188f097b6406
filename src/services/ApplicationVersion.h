#pragma once

#include <QString>

namespace fendral::services {

// Version of this build of the application. A stored sign-in session is kept only for the
// version that stored it, so every update asks for a fresh sign-in.
inline const QString kApplicationVersion = QStringLiteral("1.5.1");

} // namespace fendral::services
