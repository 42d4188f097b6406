// Precompiled once for all test programs (the test support builds it, the programs reuse it),
// so GoogleTest, QtTest and the Qt headers most tests include are parsed once per build
// instead of once per test file. Built twice: with Qt Widgets for the programs whose layer
// shows widgets, without for the others.
#pragma once

#include "QtCorePch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#endif

#include <algorithm>
#include <cmath>
