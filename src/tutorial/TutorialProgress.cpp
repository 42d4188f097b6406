#include "tutorial/TutorialProgress.h"

#include <QSettings>

namespace fendral::tutorial {

int resetAllTutorialProgress()
{
    QSettings store(QStringLiteral("Fendral"), QStringLiteral("Tutorial"));
    int removed = 0;

    store.beginGroup(QStringLiteral("global"));
    if (store.childGroups().contains(QStringLiteral("tutorial"))) {
        store.remove(QStringLiteral("tutorial"));
        ++removed;
    }
    store.endGroup();

    store.beginGroup(QStringLiteral("users"));
    for (const QString& user : store.childGroups()) {
        store.beginGroup(user);
        if (store.childGroups().contains(QStringLiteral("tutorial"))) {
            store.remove(QStringLiteral("tutorial"));
            ++removed;
        }
        store.endGroup();
    }
    store.endGroup();

    store.sync();
    return removed;
}

} // namespace fendral::tutorial
