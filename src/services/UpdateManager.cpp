#include "services/UpdateManager.h"

namespace fendral {

UpdateManager::UpdateManager(QObject* parent)
    : QObject(parent)
{ }

} // namespace fendral
