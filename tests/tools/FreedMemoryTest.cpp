#include "tools/FreedMemory.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace fendral;

namespace {

// Resident memory of this process (VmRSS) in MB.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1.0;
}

// Buffers written to the last page, so every page is resident; kept here so the compiler
// cannot drop an allocation that is freed unread.
std::vector<char*> written(std::size_t count, std::size_t bytes)
{
    std::vector<char*> buffers;
    for (std::size_t i = 0; i < count; ++i) {
        buffers.push_back(static_cast<char*>(std::malloc(bytes)));
        std::memset(buffers.back(), static_cast<int>(i + 1), bytes);
    }
    return buffers;
}

void freeAll(std::vector<char*>& buffers)
{
    for (char* buffer : buffers)
        std::free(buffer);
    buffers.clear();
}

} // namespace

#if defined(__GLIBC__)
// A step's working arrays freed while its result, made after them, is kept, once a larger
// surface was freed before: the allocator, left alone, would keep the arrays' pages (its
// bound for own mappings rose to that surface's size, and the kept result sits above them)
// and the process would stay that much larger until a trim.
TEST(FreedMemory, LargeBuffersFreedBeneathAKeptOneLeaveTheProcessAtOnce)
{
    tools::returnLargeBuffersOnFree();
    std::vector<char*> larger = written(1, std::size_t(24) << 20);
    freeAll(larger);
    const double before = residentMb();
    ASSERT_GT(before, 0.0);

    for (const std::size_t bytes : {std::size_t(tools::kLargeBufferBytes), std::size_t(3) << 20}) {
        std::vector<char*> work = written((std::size_t(96) << 20) / bytes, bytes);
        std::vector<char*> result = written(1, bytes);
        EXPECT_GT(residentMb(), before + 80.0) << bytes << " bytes a buffer";
        freeAll(work);
        EXPECT_LT(residentMb(), before + 12.0) << bytes << " bytes a buffer";
        freeAll(result);
    }
}
#endif
