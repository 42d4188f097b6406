#pragma once

#include <QString>
#include <QStringList>

namespace fendral::localbackend {

class LocalBackendServer;

// Account administration behind the command line: a user, optionally with a clinic
// membership (the clinic is created when it does not exist yet), and further memberships.
// Return false with a reason in *error.
bool addUserWithMembership(LocalBackendServer& server, const QString& email, const QString& password,
                           const QString& clinicName, const QStringList& roles, QString* error);
bool addMembershipByEmail(LocalBackendServer& server, const QString& email, const QString& clinicName,
                          const QStringList& roles, QString* error);

} // namespace fendral::localbackend
