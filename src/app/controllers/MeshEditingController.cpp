#include "app/controllers/MeshEditingController.h"

namespace fendral {

namespace application {

MeshEditingController::MeshEditingController(QObject* parent)
    : QObject(parent)
{ }

} // namespace application

} // namespace fendral
