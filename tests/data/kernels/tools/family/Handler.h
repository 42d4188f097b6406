/*
 * Derives from QObject without Q_OBJECT, so it adds no signals or slots.
 */
#pragma once

#include <QObject>

#include "tools/family/Kernel.h"

class Handler : public QObject {};
