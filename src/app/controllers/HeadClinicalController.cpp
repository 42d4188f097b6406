#include "app/controllers/HeadClinicalController.h"

namespace application {

HeadClinicalController::HeadClinicalController(QObject* parent) : QObject(parent) {}

}  // namespace application
