#pragma once

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace fendral::tutorial {

// Where a tour or questions selector is on screen, in the root widget's coordinates: a widget
// by object name, then by its "tutorialId" property, then a QML item by object name inside the
// root's quick widgets. The empty rectangle means not found. No cache: every call follows the
// current layout. GUI thread only.
class SelectorResolver {
public:
    explicit SelectorResolver(QWidget* root = nullptr)
        : root(root)
    { }

    QRectF resolve(const QString& selector) const;
    bool hasTarget(const QString& selector) const { return !resolve(selector).isEmpty(); }

    QPointer<QWidget> root;
};

// The widget's rectangle in other's coordinates (through global coordinates); empty when either
// is null.
QRectF widgetRectIn(QWidget* widget, QWidget* other);

} // namespace fendral::tutorial
