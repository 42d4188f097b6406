/*
 * Describes the machine by asking OpenGL, the processor, /proc, uname and Qt in turn. Reading is
 * kept apart from parsing, so the parsers work on plain bytes from anywhere. A failed source
 * travels up as an empty value or -1, and collectSystemInfo then leaves its entry out.
 */
#include "infrastructure/diagnostics/SystemInfo.h"

#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSysInfo>

#include <sys/utsname.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <cstring>

namespace fendral::diagnostics {

namespace {

// Reads at most 1 MiB. A file that cannot be opened gives an empty array, which both parsers treat
// as not found.
QByteArray readProcFile(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(1 << 20);
}

QByteArray cpuidBrand()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 0x80000000 returns the highest extended leaf in eax. The brand fills leaves 0x80000002
    // to 0x80000004, so a maximum of 0x80000003 or less means it is incomplete.
    if (!__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) || eax <= 0x80000003u)
        return {};
    // Three leaves of four 4-byte registers make 48 bytes; the 49th stays zero and ends the string
    // for strlen.
    char brand[49] = {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf) {
        unsigned int regs[4] = {};
        __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
        std::memcpy(brand + leaf * 16, regs, 16);
    }
    return QByteArray(brand, int(std::strlen(brand)));
#else
    return {};
#endif
}

void addOpenGlStrings(core::logging::LogFields& info)
{
    // The cast fails for a plain QCoreApplication, which has no platform to create a context on.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal"))
        return;
    QOpenGLContext context;
    if (!context.create())
        return;
    QOffscreenSurface surface;
    // The surface takes the format the context really got, since makeCurrent needs the two to be
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return;
    QOpenGLFunctions* gl = context.functions();
    // Valid only while the context is current, so every call has to stay above doneCurrent. A null
    // answer becomes an empty string.
    const auto text = [gl](GLenum name) {
        const GLubyte* value = gl->glGetString(name);
        return value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
    };
    const QString renderer = text(GL_RENDERER);
    if (!renderer.isEmpty()) {
        info.insert(QStringLiteral("gpu"), renderer);
        if (isSoftwareRenderer(renderer))
            info.insert(QStringLiteral("gpu_software"), QStringLiteral("true"));
    }
    const QString vendor = text(GL_VENDOR);
    if (!vendor.isEmpty())
        info.insert(QStringLiteral("gpu_vendor"), vendor);
    const QString version = text(GL_VERSION);
    if (!version.isEmpty())
        info.insert(QStringLiteral("gpu_version"), version);
    context.doneCurrent();
}

} // namespace

QString trimmedCpuBrand(const QByteArray& brand)
{
    QByteArray text = brand;
    const int zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    int begin = 0;
    int end = int(text.size());
    // If all is blank, begin reaches end, the second loop does not run and the result is empty.
    while (begin < end && text.at(begin) == ' ')
        ++begin;
    while (end > begin && text.at(end - 1) == ' ')
        --end;
    return QString::fromLatin1(text.mid(begin, end - begin));
}

QString cpuBrandFromCpuInfo(const QByteArray& cpuinfo)
{
    // The file repeats this line for each logical processor; the first one with a colon is enough.
    for (const QByteArray& line : cpuinfo.split('\n')) {
        if (!line.startsWith("model name"))
            continue;
        const int colon = line.indexOf(':');
        if (colon >= 0)
            return trimmedCpuBrand(line.mid(colon + 1).trimmed());
    }
    return {};
}

qint64 totalMemoryMbFromMemInfo(const QByteArray& meminfo)
{
    for (const QByteArray& line : meminfo.split('\n')) {
        if (!line.startsWith("MemTotal:"))
            continue;
        // The 9 skips "MemTotal:". From "MemTotal:  16384000 kB" the first part is 16384000, and
        // shifting by 10 divides by 1024, giving 16000 MiB.
        const QList<QByteArray> parts = line.mid(9).simplified().split(' ');
        bool ok = false;
        const qint64 kib = parts.value(0).toLongLong(&ok);
        if (ok)
            return kib >> 10;
    }
    return -1;
}

bool isSoftwareRenderer(const QString& renderer)
{
    return renderer.contains(QLatin1String("llvmpipe"), Qt::CaseInsensitive) ||
           renderer.contains(QLatin1String("softpipe"), Qt::CaseInsensitive) ||
           renderer.contains(QLatin1String("Software Rasterizer"), Qt::CaseInsensitive);
}

core::logging::LogFields collectSystemInfo()
{
    core::logging::LogFields info;
    addOpenGlStrings(info);

    QString cpu = trimmedCpuBrand(cpuidBrand());
    // Covers processors without CPUID as well as those with no brand string.
    if (cpu.isEmpty())
        cpu = cpuBrandFromCpuInfo(readProcFile("/proc/cpuinfo"));
    if (!cpu.isEmpty())
        info.insert(QStringLiteral("cpu"), cpu);

    const qint64 memoryMb = totalMemoryMbFromMemInfo(readProcFile("/proc/meminfo"));
    if (memoryMb >= 0)
        info.insert(QStringLiteral("ram_mb"), QString::number(memoryMb));

    utsname system{};
    if (uname(&system) == 0)
        info.insert(QStringLiteral("os_build"), QString::fromLocal8Bit(system.release));

    // The first 16 of the 64 hexadecimal digits are kept, enough to recognise the same machine
    // again across runs.
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (!machine.isEmpty())
        info.insert(
            QStringLiteral("machine_id"),
            QString::fromLatin1(QCryptographicHash::hash(machine, QCryptographicHash::Sha256).toHex().left(16)));
    return info;
}

} // namespace fendral::diagnostics
