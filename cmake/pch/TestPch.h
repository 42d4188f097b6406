// Precompiled once for all test programs (fendral_test_support builds it, the programs reuse
// it), so GoogleTest, QtTest and the Qt headers most tests include are parsed once per build
// instead of once per test file.
#pragma once

#include "QtCorePch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
