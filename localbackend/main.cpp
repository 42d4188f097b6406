// FendralLocalBackend: the local stand-in for the cloud backend.
//
//   FendralLocalBackend serve [--data-dir DIR] [--listen ADDRESS [--allow-remote]] [--port N] [--ready-file FILE]
//   FendralLocalBackend add-user --email E [--clinic NAME] [--roles a,b]   (password: first line of stdin)
//   FendralLocalBackend add-membership --email E --clinic NAME [--roles a,b]
//   FendralLocalBackend anon-key
//   FendralLocalBackend log-public-key

#include "Administration.h"
#include "LocalBackendServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

#include <sys/resource.h>

#include <cstdio>

using namespace fendral::localbackend;

namespace {

constexpr quint16 kDefaultPort = 54380;

int fail(const QString& message)
{
    std::fprintf(stderr, "FendralLocalBackend: %s\n", qPrintable(message));
    return 1;
}

QStringList rolesOption(const QCommandLineParser& parser)
{
    QStringList roles;
    for (const QString& role : parser.value(QStringLiteral("roles")).split(QLatin1Char(','))) {
        if (!role.trimmed().isEmpty()) {
            roles.append(role.trimmed());
        }
    }
    return roles;
}

int serve(LocalBackendServer& server, const QCommandLineParser& parser)
{
    const QHostAddress address(parser.value(QStringLiteral("listen")));
    if (address.isNull()) {
        return fail(QStringLiteral("not an address: %1").arg(parser.value(QStringLiteral("listen"))));
    }
    if (!address.isLoopback() && parser.isSet(QStringLiteral("allow-remote"))) {
        std::fprintf(stderr,
                     "FendralLocalBackend: warning: serving plain http on %s, which is not this computer only;"
                     " the application refuses plain http to such addresses\n",
                     qPrintable(address.toString()));
    }
    bool portOk = false;
    const uint port = parser.value(QStringLiteral("port")).toUInt(&portOk);
    if (!portOk || port > 65535) {
        return fail(QStringLiteral("not a port: %1").arg(parser.value(QStringLiteral("port"))));
    }
    QString error;
    if (!server.listen(address, quint16(port), &error)) {
        return fail(error);
    }
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    const QString url = QStringLiteral("http://%1:%2").arg(host).arg(server.port());
    std::fprintf(stdout, "FendralLocalBackend listening on %s\n", qPrintable(url));
    std::fflush(stdout);
    if (parser.isSet(QStringLiteral("ready-file"))) {
        QSaveFile ready(parser.value(QStringLiteral("ready-file")));
        if (!ready.open(QIODevice::WriteOnly) || ready.write(url.toUtf8() + '\n') < 0 || !ready.commit()) {
            return fail(QStringLiteral("cannot write %1").arg(ready.fileName()));
        }
    }
    return QCoreApplication::exec();
}

// Every connection takes a descriptor: use all the system lets this process have.
void raiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("FendralLabs"));
    QCoreApplication::setApplicationName(QStringLiteral("FendralLocalBackend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local backend for Fendral: sign-in and clinic tables over SQLite."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("serve (default), add-user, add-membership, anon-key or log-public-key"));
    parser.addOptions({
        {QStringLiteral("data-dir"), QStringLiteral("Folder of the database and the generated secrets."),
         QStringLiteral("dir"), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)},
        {QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
         QStringLiteral("address"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("allow-remote"),
         QStringLiteral("Allow --listen on an address other computers can reach (plain http: put TLS in front).")},
        {QStringLiteral("port"), QStringLiteral("Port to listen on; 0 picks a free one."), QStringLiteral("port"),
         QString::number(kDefaultPort)},
        {QStringLiteral("ready-file"), QStringLiteral("File to write the server's address into once it listens."),
         QStringLiteral("file")},
        {QStringLiteral("token-lifetime"), QStringLiteral("Access token lifetime in seconds (default 3600)."),
         QStringLiteral("seconds"), QStringLiteral("3600")},
        {QStringLiteral("email"), QStringLiteral("E-mail address of the user."), QStringLiteral("email")},
        {QStringLiteral("clinic"), QStringLiteral("Clinic name (created when missing)."), QStringLiteral("name")},
        {QStringLiteral("roles"), QStringLiteral("Comma-separated roles of the membership."), QStringLiteral("roles")},
    });
    parser.process(app);

    const QString command = parser.positionalArguments().value(0, QStringLiteral("serve"));
    LocalBackendConfig config;
    config.dataDir = parser.value(QStringLiteral("data-dir"));
    bool lifetimeOk = false;
    config.accessTokenLifetimeSeconds = parser.value(QStringLiteral("token-lifetime")).toLongLong(&lifetimeOk);
    if (!lifetimeOk || config.accessTokenLifetimeSeconds < 1) {
        return fail(QStringLiteral("the token lifetime must be a positive number of seconds"));
    }

    config.allowNonLoopback = parser.isSet(QStringLiteral("allow-remote"));
    if (command == QLatin1String("serve")) {
        raiseDescriptorLimit();
    }

    LocalBackendServer server(config);
    QString error;
    if (!server.open(&error)) {
        return fail(error);
    }

    if (command == QLatin1String("serve")) {
        return serve(server, parser);
    }
    if (command == QLatin1String("anon-key")) {
        std::fprintf(stdout, "%s\n", qPrintable(server.anonKey()));
        return 0;
    }
    if (command == QLatin1String("log-public-key")) {
        std::fprintf(stdout, "%s\n", qPrintable(server.logPublicKeyHex()));
        return 0;
    }
    const QString email = parser.value(QStringLiteral("email"));
    if (email.isEmpty()) {
        return fail(QStringLiteral("--email is required"));
    }
    if (command == QLatin1String("add-user")) {
        QTextStream input(stdin);
        const QString password = input.readLine();
        if (password.isEmpty()) {
            return fail(QStringLiteral("give the password on the first line of the standard input"));
        }
        if (!addUserWithMembership(server, email, password, parser.value(QStringLiteral("clinic")), rolesOption(parser),
                                   &error)) {
            return fail(error);
        }
        std::fprintf(stdout, "added %s\n", qPrintable(email));
        return 0;
    }
    if (command == QLatin1String("add-membership")) {
        if (parser.value(QStringLiteral("clinic")).trimmed().isEmpty()) {
            return fail(QStringLiteral("--clinic is required"));
        }
        if (!addMembershipByEmail(server, email, parser.value(QStringLiteral("clinic")), rolesOption(parser), &error)) {
            return fail(error);
        }
        std::fprintf(stdout, "added the membership of %s\n", qPrintable(email));
        return 0;
    }
    return fail(QStringLiteral("unknown command %1 (see --help)").arg(command));
}
