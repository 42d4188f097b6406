/*
 * Builds test archives byte by byte and reads or writes the files around them. tarGz turns
 * TarMember values into a tar stream and pipes it through the gzip program, writeFile puts the
 * result on disk, and snapshot captures a folder so that two states can be compared with ==.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>

#include <cstring>
#include <utility>

namespace fendral::test {

// One member of a hand-made tar archive: type '0' file, '5' folder, '1' hard link, '2' symlink.
struct TarMember {
    // The defaults allow short forms such as {"fifo", '6'}. Type and mode are written into the
    // header unchecked.
    TarMember(QByteArray name_, char type_ = '0', QByteArray content_ = {}, QByteArray linkTarget_ = {},
              int mode_ = 0644)
        : name(std::move(name_))
        , type(type_)
        , content(std::move(content_))
        , linkTarget(std::move(linkTarget_))
        , mode(mode_)
    { }
    QByteArray name;
    char type;
    QByteArray content;
    QByteArray linkTarget;
    int mode;
};

// A gzip-compressed ustar archive of the members exactly as given (no name checks), so that
// tests can build the hostile archives a careful writer never would.
inline QByteArray tarGz(const QList<TarMember>& members)
{
    QByteArray tar;
    for (const TarMember& member : members) {
        QByteArray header(512, '\0');
        // The ustar name field holds 100 bytes; a longer name is cut there.
        std::memcpy(header.data(), member.name.constData(), std::min<qsizetype>(member.name.size(), 100));
        // Header numbers are octal text padded with zeros: mode 0755 becomes "0000755", and the
        // eighth byte stays zero as terminator.
        const QByteArray mode = QByteArray::number(member.mode, 8).rightJustified(7, '0');
        std::memcpy(header.data() + 100, mode.constData(), 7);
        std::memcpy(header.data() + 108, "0000000", 7);
        std::memcpy(header.data() + 116, "0000000", 7);
        // Only regular files carry data. A size on a link or folder would make a reader expect
        // blocks that never follow.
        const qsizetype size = member.type == '0' ? member.content.size() : 0;
        const QByteArray sizeText = QByteArray::number(size, 8).rightJustified(11, '0');
        std::memcpy(header.data() + 124, sizeText.constData(), 11);
        std::memcpy(header.data() + 136, "14712345670", 11);
        // The checksum is defined as the sum of the header with its own field read as spaces, so
        // this must come before the summing and after nothing else is left to change but the
        // fields below.
        std::memset(header.data() + 148, ' ', 8);
        header[156] = member.type;
        std::memcpy(header.data() + 157, member.linkTarget.constData(),
                    std::min<qsizetype>(member.linkTarget.size(), 100));
        // Six bytes, so the terminating zero that belongs to the ustar magic is copied too.
        std::memcpy(header.data() + 257, "ustar", 6);
        std::memcpy(header.data() + 263, "00", 2);
        unsigned sum = 0;
        for (const char c : header) {
            sum += static_cast<unsigned char>(c);
        }
        const QByteArray sumText = QByteArray::number(sum, 8).rightJustified(6, '0');
        std::memcpy(header.data() + 148, sumText.constData(), 6);
        // The field ends up as six digits, a zero byte and the one space left from the fill.
        header[154] = '\0';
        tar += header;
        if (size > 0) {
            tar += member.content;
            // Data is padded to whole 512-byte blocks: 5 bytes get 507 more, and the outer
            // remainder makes 512 bytes get none.
            tar += QByteArray((512 - size % 512) % 512, '\0');
        }
    }
    // Two zero blocks mark the end of a tar archive.
    tar += QByteArray(1024, '\0');
    QProcess gzip;
    // With -n gzip stores no name or time in its header.
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
    gzip.waitForStarted();
    gzip.write(tar);
    // Signals the end of input; without it gzip would keep waiting for more.
    gzip.closeWriteChannel();
    gzip.waitForFinished();
    return gzip.readAllStandardOutput();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates missing parent folders, so tests can name deep paths directly. An existing file is
    // replaced, and a short write returns false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file below `dir` by relative path, with its bytes: a folder's state to compare.
inline QMap<QString, QByteArray> snapshot(const QString& dir)
{
    QMap<QString, QByteArray> files;
    // Hidden files count as well, but empty folders and permissions do not appear in the result.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(dir).relativeFilePath(path), file.readAll());
    }
    return files;
}

} // namespace fendral::test
