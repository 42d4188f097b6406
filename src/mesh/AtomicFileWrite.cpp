#include "mesh/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

namespace fendral::mesh {

bool writeFileAtomically(const QString& path, const QString& temporarySuffix,
                         const std::function<bool(const std::string& temporaryPath)>& writer)
{
    if (path.isEmpty() || !writer || QFileInfo(path).isDir()) {
        return false;
    }
    // Qt answers an empty path when the temporary folder is missing.
    const QString temporaryRoot = QDir::tempPath();
    if (temporaryRoot.isEmpty() || !QFileInfo(temporaryRoot).isDir()) {
        return false;
    }
    // Owner-only folder with a unique name: nobody else can swap the file under the writer.
    QTemporaryDir scratch(temporaryRoot + QStringLiteral("/fendral-save-XXXXXX"));
    if (!scratch.isValid()) {
        return false;
    }
    const QString temporaryPath = scratch.filePath(QStringLiteral("mesh") + temporarySuffix);
    if (!writer(temporaryPath.toStdString())) {
        return false;
    }
    QFile written(temporaryPath);
    if (!written.open(QIODevice::ReadOnly)) {
        return false;
    }
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly)) {
        return false;
    }
    constexpr qint64 kChunk = 4 * 1024 * 1024;
    while (!written.atEnd()) {
        const QByteArray chunk = written.read(kChunk);
        if (chunk.isEmpty() && !written.atEnd()) {
            target.cancelWriting();
            return false;
        }
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    return target.commit();
}

} // namespace fendral::mesh
