#pragma once

// Checks of a printed report against the page it was printed from: no page ends in a heading
// whose section starts on the next, and every character of the page is in the PDF's text.

#include "support/PdfReading.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>

#include <algorithm>

namespace fendral::test {

// The texts of the report's headings (section bars, box and chart titles), as written.
inline QStringList reportHeadings(const QString& html)
{
    static const QRegularExpression heading(QStringLiteral(
        R"re(class="(?:sbar|box-hdr|chart-title|guide-block-hdr|views-page-title|guide-title)">([^<]+)<)re"));
    QStringList headings;
    for (auto it = heading.globalMatch(html); it.hasNext();)
        headings << QTextDocumentFragment::fromHtml(it.next().captured(1)).toPlainText().simplified();
    headings.removeDuplicates();
    return headings;
}

// The text a reader of the page sees: no style sheet, title or markup, entities decoded.
inline QString visibleTextOf(QString html)
{
    html.remove(QRegularExpression(QStringLiteral("<style>.*</style>|<title>.*</title>"),
                                   QRegularExpression::DotMatchesEverythingOption));
    html.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    return QTextDocumentFragment::fromHtml(html).toPlainText();
}

// The last line of each page that is not blank, in layout order.
inline QStringList lastLinesOfPages(const QString& pdf)
{
    QStringList last;
    const QString text = toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    for (const QString& page : text.split(QLatin1Char('\f'))) {
        QStringList lines = page.split(QLatin1Char('\n'));
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        if (!lines.isEmpty())
            last << lines.last();
    }
    return last;
}

// One line for every page but the last whose last line holds headings only (side by side in
// the layout); one line too when pdftotext and pdfinfo disagree on the page count.
inline QStringList pagesEndingInAHeading(const QString& html, const QString& pdf)
{
    const QStringList headings = reportHeadings(html);
    const QStringList lastLines = lastLinesOfPages(pdf);
    QStringList problems;
    if (lastLines.size() != pdfPageCount(pdf))
        problems << QStringLiteral("pdftotext reads %1 pages, pdfinfo %2").arg(lastLines.size()).arg(pdfPageCount(pdf));
    for (int page = 0; page + 1 < lastLines.size(); ++page) {
        const QStringList cells =
            lastLines[page].trimmed().split(QRegularExpression(QStringLiteral("\\s{2,}")), Qt::SkipEmptyParts);
        const bool onlyHeadings = std::all_of(cells.begin(), cells.end(), [&](const QString& cell) {
            return headings.contains(cell.simplified(), Qt::CaseInsensitive);
        });
        if (onlyHeadings)
            problems
                << QStringLiteral("page %1 ends in the heading \"%2\"").arg(page + 1).arg(lastLines[page].trimmed());
    }
    return problems;
}

// The characters of the page's visible text that the PDF's text lacks (a missing glyph),
// each once; case is not told apart, as the style sheet upper-cases titles.
inline QString charactersMissingFromPdf(const QString& html, const QString& pdf)
{
    const QString printed = pdfRawText(pdf);
    QString lost;
    for (const char32_t c : visibleTextOf(html).toUcs4()) {
        const QString ch = QString::fromUcs4(&c, 1);
        if (QChar::isSpace(c) || lost.contains(ch))
            continue;
        if (!printed.contains(ch) && !printed.contains(ch.toUpper()) && !printed.contains(ch.toLower()))
            lost += ch;
    }
    return lost;
}

} // namespace fendral::test
