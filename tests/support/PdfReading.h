#pragma once

// Reading printed PDFs back in tests through poppler's command-line tools.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace fendral::test {

// The program's standard output; waits up to a minute.
inline QString toolOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The page count pdfinfo reports, -1 when it reports none.
inline int pdfPageCount(const QString& pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(toolOutput(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text in reading order (pdftotext -raw).
inline QString pdfRawText(const QString& pdf)
{
    return toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
}

// Every page against what its footer prints ("Page 3 / 7", "Sayfa", "Pagina"): empty when
// page i of n prints "i / n", else one line per page that differs (no footer, another
// number, another total). A page with only a spilled footer or a footer counting too few
// pages shows here. pdfinfo gives the page count, pdftotext the page texts.
inline QString pageFooterMismatches(const QString& pdf)
{
    const int pages = pdfPageCount(pdf);
    if (pages <= 0)
        return QStringLiteral("no pages");
    QStringList texts = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    if (!texts.isEmpty() && texts.last().trimmed().isEmpty())
        texts.removeLast(); // pdftotext ends every page with a form feed
    QStringList problems;
    if (texts.size() != pages)
        problems << QStringLiteral("pdftotext reads %1 pages, pdfinfo %2").arg(texts.size()).arg(pages);
    static const QRegularExpression footer(QStringLiteral("(?:Page|Sayfa|Pagina)\\s+(\\d+)\\s*/\\s*(\\d+)"));
    for (int i = 0; i < texts.size(); ++i) {
        QRegularExpressionMatch last;
        for (auto it = footer.globalMatch(texts[i]); it.hasNext();)
            last = it.next();
        if (!last.hasMatch())
            problems << QStringLiteral("page %1 prints no page footer").arg(i + 1);
        else if (last.captured(1).toInt() != i + 1 || last.captured(2).toInt() != pages)
            problems << QStringLiteral("page %1 of %2 prints %3 / %4").arg(i + 1).arg(pages).arg(last.captured(1),
                                                                                               last.captured(2));
    }
    return problems.join(QLatin1Char('\n'));
}

} // namespace fendral::test
