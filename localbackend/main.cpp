// FendralLocalBackend: the local stand-in for the cloud backend.
//
//   FendralLocalBackend serve [--config FILE] [--data-dir DIR] [--listen ADDRESS] [--port N]
//                             [--tls-certificate FILE --tls-key FILE] [--ready-file FILE]
//   FendralLocalBackend add-user --email E [--clinic NAME] [--roles a,b]   (password: first line of stdin)
//   FendralLocalBackend add-membership --email E --clinic NAME [--roles a,b]
//   FendralLocalBackend anon-key
//   FendralLocalBackend log-public-key
//
// Every command takes --config FILE: an INI file whose [server] group may give data-dir,
// listen, port, tls-certificate and tls-key (the command line wins), and whose [database]
// group chooses the store: engine=sqlite (the default, in the data folder) or
// engine=postgresql with host, port, name, user, password-file and schema.

#include "Administration.h"
#include "LocalBackendServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace fendral::localbackend;

namespace {

// Used when neither the command line nor the [server] group gives a port. The help text of --port
// repeats the number, so the two must change together.
constexpr quint16 kDefaultPort = 54380;

// Returns 1 so that a caller can write "return fail(...)" and have it become the process's exit
// code. Errors go to stderr, which leaves stdout to results that a script may capture.
int fail(const QString& message)
{
    std::fprintf(stderr, "FendralLocalBackend: %s\n", qPrintable(message));
    return 1;
}

// Splits at commas, trims each piece and drops the blank ones, keeping order and duplicates: "a,
// ,b" gives "a" and "b". Without --roles the value is an empty string, whose single empty piece is
// dropped too, so the list is empty.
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

// An option of the [server] group: the command line's value, else the file's, else the default.
QString setting(const QCommandLineParser& parser, const QSettings* file, const QString& name,
                const QString& fallback = {})
{
    // Presence decides, not content: an option given with an empty value on the command line still
    // hides the file's entry.
    if (parser.isSet(name)) {
        return parser.value(name);
    }
    return file ? file->value(QStringLiteral("server/") + name, fallback).toString() : fallback;
}

// Returns false with *error set when the engine is unknown or the port is unusable. For sqlite it
// returns true and leaves *settings untouched. These settings come from the file alone; no
// command-line option overrides them.
bool readDatabaseSettings(const QSettings& file, DatabaseSettings* settings, QString* error)
{
    const QString engine = file.value(QStringLiteral("database/engine"), QStringLiteral("sqlite")).toString();
    if (engine == QLatin1String("sqlite")) {
        return true;
    }
    // The comparison is case-sensitive, so "PostgreSQL" is refused as unknown rather than taken
    // for sqlite.
    if (engine != QLatin1String("postgresql")) {
        *error = QStringLiteral("unknown database engine \"%1\" (sqlite or postgresql)").arg(engine);
        return false;
    }
    settings->engine = DatabaseSettings::Engine::PostgreSql;
    settings->host = file.value(QStringLiteral("database/host")).toString();
    bool portOk = false;
    // A missing entry gives 5432, while text that is no number clears portOk. The range is checked
    // below: 70000 parses but is refused, and so is 0, since a client needs a real port to connect
    // to.
    settings->port = file.value(QStringLiteral("database/port"), 5432).toInt(&portOk);
    settings->name = file.value(QStringLiteral("database/name")).toString();
    settings->user = file.value(QStringLiteral("database/user")).toString();
    settings->passwordFile = file.value(QStringLiteral("database/password-file")).toString();
    settings->schema = file.value(QStringLiteral("database/schema")).toString();
    if (!portOk || settings->port < 1 || settings->port > 65535) {
        *error = QStringLiteral("not a port: %1").arg(file.value(QStringLiteral("database/port")).toString());
        return false;
    }
    return true;
}

// Expects a server that main has already opened. Returns 1 if anything fails before the event
// loop, otherwise the loop's exit code.
int serve(LocalBackendServer& server, const QCommandLineParser& parser, const QSettings* file)
{
    const QString listen = setting(parser, file, QStringLiteral("listen"), QStringLiteral("127.0.0.1"));
    const QHostAddress address(listen);
    // QHostAddress parses literal IP addresses and looks nothing up, so a host name such as
    // "localhost" gives a null address and stops here.
    if (address.isNull()) {
        return fail(QStringLiteral("not an address: %1").arg(listen));
    }
    bool portOk = false;
    const QString portText = setting(parser, file, QStringLiteral("port"), QString::number(kDefaultPort));
    const uint port = portText.toUInt(&portOk);
    // The upper bound must be tested before the cast to quint16 below: 65536 would wrap to 0,
    // which asks for any free port. Negative numbers and text already fail in toUInt.
    if (!portOk || port > 65535) {
        return fail(QStringLiteral("not a port: %1").arg(portText));
    }
    QString error;
    if (!server.listen(address, quint16(port), &error)) {
        return fail(error);
    }
    // An IPv6 address needs brackets in a URL, or its colons would run into the port's: "::1" with
    // port 54380 becomes "[::1]:54380".
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    // The port is read back from the listening server, not from the option, so that with --port 0
    // the URL holds the port really chosen.
    const QString url = QStringLiteral("%1://%2:%3").arg(server.scheme(), host).arg(server.port());
    std::fprintf(stdout, "FendralLocalBackend listening on %s\n", qPrintable(url));
    // Output to a pipe is buffered, and the process now stays in the event loop: without the
    // flush, a parent waiting for this line might not see it until exit.
    std::fflush(stdout);
    if (parser.isSet(QStringLiteral("ready-file"))) {
        // QSaveFile writes to a temporary file and puts it in place on commit, so a watcher finds
        // either no new file or the complete URL. It is written after listen succeeded, so its
        // appearance means that connections are accepted.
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
    // Raising the soft limit up to the hard one needs no privilege: soft 1024 with hard 4096
    // becomes 4096. This is best effort, and on failure the process goes on with the limit it had.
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
    // These names are part of the AppDataLocation path that serves as the default data folder, so
    // they must be set before it is asked for. Changing one moves that default.
    QCoreApplication::setOrganizationName(QStringLiteral("FendralLabs"));
    QCoreApplication::setApplicationName(QStringLiteral("FendralLocalBackend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local backend for Fendral: sign-in, clinic tables and storage over SQLite or PostgreSQL."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("command"),
        QStringLiteral("serve (default), add-user, add-membership, anon-key or log-public-key"));
    parser.addOptions({
        {QStringLiteral("config"), QStringLiteral("INI file of settings ([server], [database])."),
         QStringLiteral("file")},
        {QStringLiteral("data-dir"),
         QStringLiteral("Folder of the generated secrets, objects (and the SQLite database)."), QStringLiteral("dir")},
        {QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1); others need TLS."),
         QStringLiteral("address")},
        {QStringLiteral("port"), QStringLiteral("Port to listen on (default 54380); 0 picks a free one."),
         QStringLiteral("port")},
        {QStringLiteral("tls-certificate"), QStringLiteral("PEM certificate chain to serve https with."),
         QStringLiteral("file")},
        {QStringLiteral("tls-key"), QStringLiteral("PEM private key of the certificate (owner-only file)."),
         QStringLiteral("file")},
        {QStringLiteral("ready-file"), QStringLiteral("File to write the server's address into once it listens."),
         QStringLiteral("file")},
        {QStringLiteral("token-lifetime"), QStringLiteral("Access token lifetime in seconds (default 3600)."),
         QStringLiteral("seconds"), QStringLiteral("3600")},
        {QStringLiteral("email"), QStringLiteral("E-mail address of the user."), QStringLiteral("email")},
        {QStringLiteral("clinic"), QStringLiteral("Clinic name (created when missing)."), QStringLiteral("name")},
        {QStringLiteral("roles"), QStringLiteral("Comma-separated roles of the membership."), QStringLiteral("roles")},
    });
    // Handles --help and unknown options by printing and ending the process, so the code below
    // sees only options that parsed.
    parser.process(app);

    const QString command = parser.positionalArguments().value(0, QStringLiteral("serve"));
    std::unique_ptr<QSettings> file;
    if (parser.isSet(QStringLiteral("config"))) {
        const QString path = parser.value(QStringLiteral("config"));
        // QSettings treats a missing file as an empty one. Without this test, a mistyped path
        // would silently run the command with the defaults.
        if (!QFile::exists(path)) {
            return fail(QStringLiteral("no configuration file %1").arg(path));
        }
        file = std::make_unique<QSettings>(path, QSettings::IniFormat);
        if (file->status() != QSettings::NoError) {
            return fail(QStringLiteral("cannot read the configuration file %1").arg(path));
        }
    }
    LocalBackendConfig config;
    config.dataDir = setting(parser, file.get(), QStringLiteral("data-dir"),
                             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    config.tls.certificateFile = setting(parser, file.get(), QStringLiteral("tls-certificate"));
    config.tls.keyFile = setting(parser, file.get(), QStringLiteral("tls-key"));
    QString error;
    // Without a file, config.database keeps the values it was constructed with.
    if (file && !readDatabaseSettings(*file, &config.database, &error)) {
        return fail(error);
    }
    bool lifetimeOk = false;
    // The option's own default of "3600" makes this parse when it isn't given. Text such as "1h"
    // clears lifetimeOk, and zero or less is refused below.
    config.accessTokenLifetimeSeconds = parser.value(QStringLiteral("token-lifetime")).toLongLong(&lifetimeOk);
    if (!lifetimeOk || config.accessTokenLifetimeSeconds < 1) {
        return fail(QStringLiteral("the token lifetime must be a positive number of seconds"));
    }
    // Raised before the server opens, so the higher limit holds before the first connection. The
    // short commands don't need it.
    if (command == QLatin1String("serve")) {
        raiseDescriptorLimit();
    }

    LocalBackendServer server(config);
    // Every command needs the opened server, even those that never listen: the keys and the user
    // changes below all go through it.
    if (!server.open(&error)) {
        return fail(error);
    }

    if (command == QLatin1String("serve")) {
        return serve(server, parser, file.get());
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
        // Reading the password from stdin keeps it out of the process list, where command-line
        // arguments can be seen. readLine drops the line ending but keeps spaces as part of the
        // password; an ended input gives an empty string and is refused.
        const QString password = input.readLine();
        if (password.isEmpty()) {
            return fail(QStringLiteral("give the password on the first line of the standard input"));
        }
        // Here --clinic may be absent and is then passed on empty, while add-membership below
        // insists on it.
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
