#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace fendral::test {

// The address space this process holds (VmSize of /proc/self/status) in bytes, 0 when
// unreadable: the base of an RLIMIT_AS that gives a child a set amount more.
inline std::uint64_t addressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stoull(line.substr(7)) * 1024;
        }
    }
    return 0;
}

} // namespace fendral::test
