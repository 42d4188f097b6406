#pragma once

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QResource>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace fendral::test {

// Makes ":/src/resources/tutorial/<id>.json" exist for each id, for this process only: the
// files are compiled into a binary resource with Qt's rcc and registered. False when rcc
// is not available.
inline QString& registeredTutorialFlowsFile()
{
    static QString file;
    return file;
}

inline bool registerTutorialFlows(const QStringList& flowIds)
{
    static std::unique_ptr<QTemporaryDir> folder;
    folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid())
        return false;
    QString qrc = QStringLiteral("<RCC><qresource prefix=\"/\">");
    for (const QString& id : flowIds) {
        const QString path = folder->filePath(id + QStringLiteral(".json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("{}");
        qrc += QStringLiteral("<file alias=\"src/resources/tutorial/%1.json\">%2</file>").arg(id, path);
    }
    qrc += QStringLiteral("</qresource></RCC>");
    QFile qrcFile(folder->filePath(QStringLiteral("flows.qrc")));
    if (!qrcFile.open(QIODevice::WriteOnly))
        return false;
    qrcFile.write(qrc.toUtf8());
    qrcFile.close();
    const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/rcc");
    const QString output = folder->filePath(QStringLiteral("flows.rcc"));
    if (QProcess::execute(rcc, {QStringLiteral("--binary"), qrcFile.fileName(), QStringLiteral("-o"), output}) != 0)
        return false;
    registeredTutorialFlowsFile() = output;
    return QResource::registerResource(output);
}

// Takes the flows of the last registerTutorialFlows out again, so that later tests of the
// same program see only the shipped ones.
inline void unregisterTutorialFlows()
{
    QResource::unregisterResource(registeredTutorialFlowsFile());
    registeredTutorialFlowsFile().clear();
}

} // namespace fendral::test
