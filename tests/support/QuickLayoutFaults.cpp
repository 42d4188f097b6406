#include "QuickLayoutFaults.h"

#include <QQuickItem>
#include <QRectF>

namespace fendral::test {

namespace {

// Whether the item is a framed box (a card, a field) that its content must stay inside.
bool isFramedBox(QQuickItem* item)
{
    if (!item->inherits("QQuickRectangle"))
        return false;
    const QObject* border = item->property("border").value<QObject*>();
    return border && border->property("width").toDouble() > 0.0 && item->width() > 0.0;
}

// Whether the item is a row of a list (a delegate below a ListView).
bool inList(const QQuickItem* item)
{
    for (const QQuickItem* around = item->parentItem(); around; around = around->parentItem()) {
        if (around->inherits("QQuickListView"))
            return true;
    }
    return false;
}

} // namespace

void collectItems(QQuickItem* item, std::vector<QQuickItem*>& into)
{
    into.push_back(item);
    for (QQuickItem* child : item->childItems())
        collectItems(child, into);
}

std::vector<std::string> cutOff(QQuickItem* panel, bool listRowsMayElide)
{
    std::vector<std::string> faults;
    std::vector<QQuickItem*> items;
    collectItems(panel, items);
    for (QQuickItem* item : items) {
        if (!item->isVisible() || item->opacity() <= 0.0 || item->width() <= 0.0)
            continue;
        const bool isText = item->property("truncated").isValid();
        const bool isButton = item->inherits("QQuickAbstractButton");
        if (!isText && !isButton)
            continue;
        const QString text = item->property("text").toString();
        if (text.isEmpty())
            continue;
        const auto report = [&](const QString& why) {
            faults.push_back(
                QStringLiteral("%1 \"%2\" (%3): %4")
                    .arg(QLatin1String(isButton ? "Button" : "Text"), text.left(60), item->objectName(), why)
                    .toStdString());
        };
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (isText && item->property("truncated").toBool()) {
            if (!(listRowsMayElide && inList(item)))
                report(QStringLiteral("is elided"));
            continue;
        }
        if (isText && item->property("wrapMode").toInt() == 0 &&
            item->property("contentWidth").toDouble() > item->width() + 1) {
            report(QStringLiteral("needs %1 px, has %2")
                       .arg(item->property("contentWidth").toDouble())
                       .arg(item->width()));
            continue;
        }
        if (isButton && item->implicitWidth() > item->width() + 1) {
            report(QStringLiteral("needs %1 px, has %2").arg(item->implicitWidth()).arg(item->width()));
            continue;
        }
        for (QQuickItem* around = item->parentItem(); around; around = around->parentItem()) {
            if (around != panel && !around->clip() && !isFramedBox(around))
                continue;
            const QRectF box = around->mapRectToScene(QRectF(0, 0, around->width(), around->height()));
            if (rect.left() < box.left() - 1 || rect.right() > box.right() + 1) {
                report(QStringLiteral("reaches past the side of %1 (%2..%3 outside %4..%5)")
                           .arg(around->objectName().isEmpty() ? QLatin1String(around->metaObject()->className())
                                                               : around->objectName())
                           .arg(rect.left())
                           .arg(rect.right())
                           .arg(box.left())
                           .arg(box.right()));
                break;
            }
            if (around == panel)
                break;
        }
    }
    return faults;
}

bool drawn(const QQuickItem* item)
{
    if (!item->isVisible())
        return false;
    for (const QQuickItem* around = item; around; around = around->parentItem()) {
        if (around->opacity() <= 0.0)
            return false;
    }
    return true;
}

std::vector<std::string> overlapping(QQuickItem* panel)
{
    struct Drawn {
        QQuickItem* item;
        QRectF rect;
        QString text;
    };
    std::vector<QQuickItem*> items;
    collectItems(panel, items);
    std::vector<Drawn> shown;
    for (QQuickItem* item : items) {
        const bool isButton = item->inherits("QQuickAbstractButton");
        const bool isText = item->property("truncated").isValid();
        if ((!isText && !isButton) || !drawn(item) || item->width() <= 0.0 || item->height() <= 0.0)
            continue;
        const QString text = item->property("text").toString();
        if (text.isEmpty())
            continue;
        bool insideButton = false;
        bool scrolledOut = false;
        QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // A text covers its own run, not the whole of its box, placed by its alignment.
        if (const double run = item->property("contentWidth").toDouble(); isText && run > 0.0 && run < rect.width()) {
            const int alignment = item->property("effectiveHorizontalAlignment").toInt();
            const double spare = rect.width() - run;
            const double left = alignment == Qt::AlignRight ? spare : alignment == Qt::AlignHCenter ? spare / 2.0 : 0.0;
            rect = QRectF(rect.left() + left, rect.top(), run, rect.height());
        }
        for (QQuickItem* around = item->parentItem(); around; around = around->parentItem()) {
            insideButton = insideButton || around->inherits("QQuickAbstractButton");
            if (around->clip()) {
                const QRectF box = around->mapRectToScene(QRectF(0, 0, around->width(), around->height()));
                scrolledOut = scrolledOut || !box.intersects(rect);
                rect = rect.intersected(box);
            }
            if (around == panel)
                break;
        }
        if (insideButton || scrolledOut || rect.isEmpty())
            continue;
        shown.push_back({item, rect, text});
    }
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QRectF common = shown[i].rect.intersected(shown[j].rect);
            if (common.width() <= 2.0 || common.height() <= 2.0)
                continue;
            if (shown[i].item->isAncestorOf(shown[j].item) || shown[j].item->isAncestorOf(shown[i].item))
                continue;
            faults.push_back(QStringLiteral("\"%1\" (%2) and \"%3\" (%4) cover each other")
                                 .arg(shown[i].text.left(40), shown[i].item->objectName(), shown[j].text.left(40),
                                      shown[j].item->objectName())
                                 .toStdString());
        }
    }
    return faults;
}

} // namespace fendral::test
