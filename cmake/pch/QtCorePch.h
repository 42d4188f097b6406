// Precompiled for every layer that uses Qt: the Qt Core and standard headers most files include.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <vector>
