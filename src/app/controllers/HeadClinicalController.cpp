#include "app/controllers/HeadClinicalController.h"

namespace fendral {

namespace application {

HeadClinicalController::HeadClinicalController(QObject* parent)
    : QObject(parent)
{ }

} // namespace application

} // namespace fendral
