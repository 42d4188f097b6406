#pragma once

// The patient registry as the end-to-end tests reach it: by clicks in the program, and on the
// backend with a session of the test's own.

#include <QByteArray>
#include <QString>

#include <string>

namespace fendral::app {
class AppShellWindow;
} // namespace fendral::app

namespace fendral::test {

// From the welcome screen, by clicks: the patient registry, the listed patient's row clicked;
// back on the welcome screen with it chosen. Explains a failure in why.
bool chooseListedPatient(app::AppShellWindow* shell, const QString& name, std::string* why);

// Signs in with a new session and reads one path; empty on any failure. Inside a running
// program it uses the program's application object.
QByteArray signedInGet(const std::string& base, const std::string& anonKey, const std::string& email,
                       const std::string& password, const char* path);

} // namespace fendral::test
