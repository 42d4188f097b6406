#pragma once

#include "infrastructure/logging/SealedLog.h"

namespace fendral::test {

// The administrators' key pair of the log tests (RFC 7748 section 6.1, Alice).
inline constexpr char kLogSecretHex[] = "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";

inline diagnostics::LogKey logSecretKey()
{
    diagnostics::LogKey key{};
    diagnostics::decodeHexKey32(kLogSecretHex, 64, key.data());
    return key;
}

} // namespace fendral::test
