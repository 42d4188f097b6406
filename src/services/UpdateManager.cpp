#include "services/UpdateManager.h"

UpdateManager::UpdateManager(QObject* parent) : QObject(parent) {}
