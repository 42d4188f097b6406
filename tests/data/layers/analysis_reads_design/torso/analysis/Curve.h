#pragma once

#include "torso/design/Record.h"
