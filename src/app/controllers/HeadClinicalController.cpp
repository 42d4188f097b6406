#include "app/controllers/HeadClinicalController.h"

namespace fendral::app {

HeadClinicalController::HeadClinicalController(QObject* parent)
    : QObject(parent)
{ }

} // namespace fendral::app
