#include "app/Shell.h"
#include "core/Bus.h"

using namespace fendral;
