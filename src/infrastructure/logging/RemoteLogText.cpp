#include "infrastructure/logging/RemoteLogText.h"

#include <QRegularExpression>

namespace fendral::diagnostics {

QString withoutFilePaths(const QString& text)
{
    static const QRegularExpression path(QStringLiteral(R"((?:[A-Za-z]:[\\/]|[\\/])[^\s"'<>|]*[\\/][^\s"'<>|]*)"));
    QString cleaned = text;
    cleaned.replace(path, QStringLiteral("<path>"));
    return cleaned;
}

QString cutForLog(const QString& text, int maxChars)
{
    if (text.size() <= maxChars)
        return text;
    int end = maxChars;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end) + QChar(0x2026);
}

} // namespace fendral::diagnostics
