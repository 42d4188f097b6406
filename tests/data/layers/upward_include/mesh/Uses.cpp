#include "app/Shell.h"
#include "core/Bus.h"
