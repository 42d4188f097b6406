#include "app/controllers/MeshEditingController.h"

namespace application {

MeshEditingController::MeshEditingController(QObject* parent) : QObject(parent) {}

}  // namespace application
