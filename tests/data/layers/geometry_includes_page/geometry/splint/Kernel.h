#pragma once

#include "mesh/Surface.h"
#include "ui/panels/Page.h"
#include "tools/Tool.h"
