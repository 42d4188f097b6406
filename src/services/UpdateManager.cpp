#include "services/UpdateManager.h"

namespace fendral::services {

UpdateManager::UpdateManager(QObject* parent)
    : QObject(parent)
{ }

} // namespace fendral::services
