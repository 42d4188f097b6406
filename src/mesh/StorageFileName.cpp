#include "mesh/StorageFileName.h"

#include <QChar>

namespace fendral::mesh {

namespace {

// Letters that do not decompose into a base letter and an accent.
QString spelledOut(QChar c)
{
    switch (c.unicode()) {
    case 0x00C6:
        return QStringLiteral("AE");
    case 0x00E6:
        return QStringLiteral("ae");
    case 0x00D8:
        return QStringLiteral("O");
    case 0x00F8:
        return QStringLiteral("o");
    case 0x00DF:
        return QStringLiteral("ss");
    case 0x00F0:
        return QStringLiteral("d");
    case 0x00FE:
        return QStringLiteral("th");
    case 0x0110:
        return QStringLiteral("D");
    case 0x0111:
        return QStringLiteral("d");
    case 0x0141:
        return QStringLiteral("L");
    case 0x0142:
        return QStringLiteral("l");
    case 0x0152:
        return QStringLiteral("OE");
    case 0x0153:
        return QStringLiteral("oe");
    default:
        return {};
    }
}

bool isPlainAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
           u == '_';
}

} // namespace

std::string storageFileName(const QString& name)
{
    QString text = name;
    text.replace(QChar(0x0131), QLatin1Char('i'));
    text.replace(QChar(0x0130), QLatin1Char('I'));
    text = text.normalized(QString::NormalizationForm_KD);

    QString result;
    for (const QChar c : text) {
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        if (isPlainAscii(c)) {
            result += c;
        } else if (c.isSpace()) {
            result += QLatin1Char('_');
        } else {
            result += spelledOut(c);
        }
    }

    const int dot = result.lastIndexOf(QLatin1Char('.'));
    QString base = dot < 0 ? result : result.left(dot);
    const QString extension = dot < 0 ? QString() : result.mid(dot);
    bool hasLetterOrDigit = false;
    for (const QChar c : base) {
        hasLetterOrDigit = hasLetterOrDigit || c.isLetterOrNumber();
    }
    if (!hasLetterOrDigit) {
        base = QStringLiteral("file");
    }
    return (base + extension).toStdString();
}

} // namespace fendral::mesh
