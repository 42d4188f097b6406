/*
 * Draws a push button whose text is broken between words to fit its width. linesAt() does the
 * breaking, and both the height calculation and the painting use it, so the reserved height
 * matches the drawn lines. sizeAround() supplies the space the style and icon take.
 */
#include "ui/components/WrappingPushButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace fendral::ui {

WrappingPushButton::WrappingPushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    // Layouts ask heightForWidth() only when the size policy says that height depends on width.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrappingPushButton::sizeAround(const QString& lines) const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    int width = 0;
    int height = 0;
    if (!icon().isNull()) {
        // As QPushButton counts it: the icon and 4 px to the text.
        width += iconSize().width() + 4;
        height = iconSize().height();
    }
    // Empty text is measured as "X" for its line height, but adds no width below.
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, lines.isEmpty() ? QStringLiteral("X") : lines);
    width += lines.isEmpty() ? 0 : text.width();
    height = std::max(height, text.height());
    option.rect.setSize(QSize(width, height));
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, QSize(width, height), this);
}

QString WrappingPushButton::linesAt(int width) const
{
    // What is left for text once margins and icon are taken off.
    const int room = width - sizeAround(QString()).width();
    const QStringList words = text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString lines;
    QString line;
    for (const QString& word : words) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // With room 100 and a space of 5, words of 60 and 30 share a line (95); a next word of 50
        // would make 150 and starts a new one. The first word of a line is taken even when too
        // wide.
        if (!line.isEmpty() && fontMetrics().horizontalAdvance(longer) > room) {
            lines += line + QLatin1Char('\n');
            line = word;
        } else {
            line = longer;
        }
    }
    return lines + line;
}

QSize WrappingPushButton::sizeHint() const
{
    // The hint keeps the one-line width, so the text wraps only where the layout gives less.
    const QSize oneLine = QPushButton::sizeHint();
    return {oneLine.width(), std::max(oneLine.height(), heightForWidth(width()))};
}

QSize WrappingPushButton::minimumSizeHint() const
{
    // The widest single word sets the minimum, since lines break only at spaces.
    int widest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    return {sizeAround(QString()).width() + widest, QPushButton::minimumSizeHint().height()};
}

int WrappingPushButton::heightForWidth(int width) const
{
    return std::max(sizeAround(linesAt(width)).height(), QPushButton::sizeHint().height());
}

void WrappingPushButton::paintEvent(QPaintEvent* /*event*/)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the style option gets the broken text; text() is unchanged.
    option.text = linesAt(width());
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace fendral::ui
