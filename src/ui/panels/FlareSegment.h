/*
 * Registers a vector of flare segments with Qt's meta-type system.
 */
#pragma once

#include "geometry/splint/FlareSegment.h"

#include <QMetaType>

#include <vector>

Q_DECLARE_METATYPE(std::vector<fendral::splintFlare::FlareSegment>)
