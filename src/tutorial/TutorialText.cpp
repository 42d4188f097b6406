/*
 * Turns tour text into the small set of rich text that the card shows. formatTutorialText expands
 * the placeholders, escapes the result, and only then makes bold spans and line breaks. Labels are
 * inserted before the escaping, so translated text passes through the same filter as the tour
 * text.
 */
#include "tutorial/TutorialText.h"

#include <QRegularExpression>

namespace fendral::tutorial {

namespace {

const QRegularExpression& uiPlaceholder()
{
    static const QRegularExpression pattern(QStringLiteral("\\{ui:([A-Za-z0-9_]+)\\}"));
    return pattern;
}

// The shortest match is taken, so "**a** or **b**" gives two spans. The dot does not match a
// newline, so a span cannot cross a line break.
const QRegularExpression& boldSpan()
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    return pattern;
}

// Anchored at the '<' by the match option rather than by '^', which would only match at the
// start of the whole text.
const QRegularExpression& allowedTag()
{
    // No attributes are accepted: a <b> tag carrying one does not match and has its '<' escaped.
    static const QRegularExpression pattern(QStringLiteral("<(/?[bi]|br\\s*/?)>"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString labelFor(const std::string& key, const TutorialTranslate& translate)
{
    QString label = translate ? translate(key) : QString();
    if (label.isEmpty())
        label = QString::fromStdString(key);
    // Ellipses go first and spaces after, so "Open …" becomes "Open".
    while (label.endsWith(QChar(0x2026)))
        label.chop(1);
    return label.trimmed();
}

} // namespace

QString sanitizeTutorialMarkup(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Existing entities are escaped too, so "&lt;" comes out as "&amp;lt;" and is shown
        // literally. Running the function twice therefore escapes twice.
        if (c == QLatin1Char('&')) {
            out += QStringLiteral("&amp;");
        } else if (c == QLatin1Char('<')) {
            const QRegularExpressionMatch tag =
                allowedTag().match(text, i, QRegularExpression::NormalMatch,
                                   QRegularExpression::AnchorAtOffsetMatchOption);
            if (tag.hasMatch()) {
                out += tag.captured(0);
                // The loop adds the last 1 itself: for "<b>" i moves by 2 here and lands just
                // after the tag.
                i += tag.capturedLength(0) - 1;
            } else {
                out += QStringLiteral("&lt;");
            }
        } else {
            out += c;
        }
    }
    return out;
}

QString formatTutorialText(const QString& text, const TutorialTranslate& translate)
{
    if (text.isEmpty())
        return text;
    QString expanded;
    expanded.reserve(text.size() + 16);
    qsizetype copied = 0;
    // Matches are sought in the original text, so a placeholder inside a translated label is not
    // expanded.
    for (auto it = uiPlaceholder().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        expanded += text.mid(copied, match.capturedStart(0) - copied);
        expanded += QStringLiteral("**") + labelFor(match.captured(1).toStdString(), translate)
                    + QStringLiteral("**");
        copied = match.capturedEnd(0);
    }
    expanded += text.mid(copied);

    QString result = sanitizeTutorialMarkup(expanded);
    result.replace(boldSpan(), QStringLiteral("<b>\\1</b>"));
    // Must come before the next replacement, or a carriage return would be left in front of each
    // <br>.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return result;
}

} // namespace fendral::tutorial
