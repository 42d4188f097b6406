#include "app/controllers/MeshEditingController.h"

namespace fendral::app {

MeshEditingController::MeshEditingController(QObject* parent)
    : QObject(parent)
{ }

} // namespace fendral::app
