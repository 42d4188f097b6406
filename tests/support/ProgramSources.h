#pragma once

#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace fendral::test {

// Every C++ and QML source of the program in one text, for checks that a name the data files
// use (an object name, a tutorialId) is carried by some control.
inline QString programSourceText()
{
    QString all;
    for (const char* folder : {"/src", "/qml_ui"}) {
        QDirIterator it(QDir::cleanPath(dataFile("../..")) + QLatin1String(folder), {"*.cpp", "*.h", "*.qml"},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
    }
    return all;
}

// The program's translation table ({"tr": {...}, "en": {...}, "it": {...}}), empty when the
// resource is missing.
inline QJsonObject shippedTranslationTable()
{
    QFile file(QStringLiteral(":/src/resources/translations.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace fendral::test
