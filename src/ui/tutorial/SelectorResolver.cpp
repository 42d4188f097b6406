/*
 * Finds a named target below a root widget and gives its rectangle in root coordinates. resolve
 * runs three searches in a fixed order and takes the first non-empty rectangle, so a hidden or
 * zero-size match in one search still lets the next one try. The root is held by a guarded
 * pointer, so a destroyed root gives the empty rectangle.
 */
#include "ui/tutorial/SelectorResolver.h"

#include <QQuickItem>
#include <QQuickWidget>
#include <QVariant>

namespace fendral::tutorial {

QRectF widgetRectIn(QWidget* widget, QWidget* other)
{
    if (!widget || !other)
        return {};
    const QPoint topLeft = other->mapFromGlobal(widget->mapToGlobal(QPoint(0, 0)));
    return QRectF(topLeft, QSizeF(widget->width(), widget->height()));
}

namespace {

QRectF byObjectName(QWidget* root, const QString& selector)
{
    // Several widgets may share a name, so hidden and zero-size ones are passed over until one can
    // be shown. The root itself is not searched, only its descendants.
    for (QWidget* widget : root->findChildren<QWidget*>(selector, Qt::FindChildrenRecursively)) {
        if (!widget->isVisible())
            continue;
        const QRectF rect = widgetRectIn(widget, root);
        if (!rect.isEmpty())
            return rect;
    }
    return {};
}

QRectF byTutorialId(QWidget* root, const QString& selector)
{
    for (QWidget* widget : root->findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively)) {
        const QVariant id = widget->property("tutorialId");
        if (!id.isValid() || id.toString() != selector)
            continue;
        // The first carrier of the id decides, shown or not.
        return widget->isVisible() ? widgetRectIn(widget, root) : QRectF();
    }
    return {};
}

QRectF byQmlItem(QWidget* root, const QString& selector)
{
    for (QQuickWidget* quick : root->findChildren<QQuickWidget*>(QString(), Qt::FindChildrenRecursively)) {
        if (!quick || !quick->isVisible() || !quick->rootObject())
            continue;
        QQuickItem* top = quick->rootObject();
        // findChild looks only below the item, so the top item's own name has to be compared
        // separately.
        QObject* found = top->objectName() == selector
                             ? static_cast<QObject*>(top)
                             : top->findChild<QObject*>(selector, Qt::FindChildrenRecursively);
        auto* item = qobject_cast<QQuickItem*>(found);
        if (!item || !item->isVisible())
            continue;
        // The item's scene position is relative to its quick widget, so the widget's offset in the
        // root is added: (100, 50) plus (20, 10) gives (120, 60).
        const QPointF origin = QPointF(quick->mapTo(root, QPoint(0, 0))) + item->mapToScene(QPointF(0, 0));
        return QRectF(origin, QSizeF(item->width(), item->height()));
    }
    return {};
}

} // namespace

QRectF SelectorResolver::resolve(const QString& selector) const
{
    QWidget* top = root.data();
    if (selector.isEmpty() || !top)
        return {};
    if (const QRectF rect = byObjectName(top, selector); !rect.isEmpty())
        return rect;
    if (const QRectF rect = byTutorialId(top, selector); !rect.isEmpty())
        return rect;
    return byQmlItem(top, selector);
}

} // namespace fendral::tutorial
