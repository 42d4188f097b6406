#pragma once

#include <QQuickItem>
#include <QString>

namespace fendral::test {

// The item of that object name in the visual tree below root (Repeater delegates hang in
// the item tree only, not among the QObject children); null when there is none.
inline QQuickItem* findQuickItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findQuickItem(child, name))
            return found;
    }
    return nullptr;
}

} // namespace fendral::test
