// Precompiled for the layers with widgets and QML views.
#pragma once

#include "QtCorePch.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QVBoxLayout>
#include <QWidget>
