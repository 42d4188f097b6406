#pragma once

#include <QString>

namespace fendral::services {

// Whether a backend base address may carry passwords and tokens: https anywhere, plain http
// only to this computer (a loopback address or "localhost"). Returns an empty text when the
// address is acceptable, otherwise the user-facing reason it is refused.
QString backendAddressProblem(const QString& apiBaseUrl);

} // namespace fendral::services
