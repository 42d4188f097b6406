#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QObject>
#include <QSettings>
#include <QStringList>

namespace fendral::test {

// The application's settings identity, and empty application and tutorial stores kept in
// this process's own temporary folder (Qt's test mode would otherwise share one settings
// folder between all test processes running in parallel).
inline void useFreshSettings()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/settings");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QCoreApplication::setOrganizationName(QStringLiteral("FendralLabs"));
    QCoreApplication::setApplicationName(QStringLiteral("Fendral"));
    QSettings().clear();
    QSettings(QStringLiteral("Fendral"), QStringLiteral("Tutorial")).clear();
}

inline void setMeasurementUnit(const QString& unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), unit);
}

// Qt's warnings and errors (not debug or info messages) while collectQtMessage is the
// installed message handler; tests clear it and expect it empty after loading QML.
inline QStringList& collectedQtMessages()
{
    static QStringList messages;
    return messages;
}

inline void collectQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        collectedQtMessages().append(message);
}

// Counts the events of one type an object receives: paint events of a widget, or update
// requests of a window (each one repaints and flushes it).
class EventCount : public QObject {
public:
    EventCount(QObject* watched, QEvent::Type type)
        : type_(type)
    {
        watched->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++count;
        return false;
    }

private:
    QEvent::Type type_;
};

} // namespace fendral::test
