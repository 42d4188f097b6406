// The server program killed (SIGKILL) while ten uploads are under way, then started again on
// its data: every upload it acknowledged is there byte for byte, and nothing of the ones it
// never finished is left or served.

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {
namespace killedserver { // the test's own helpers, apart from its neighbours' in a unity build

const QByteArray kPassword = "correct horse battery";

// The server program serving the data folder, in a child process.
class ServerProgram {
public:
    explicit ServerProgram(QString dataDir)
        : dataDir_(std::move(dataDir))
    { }
    ~ServerProgram()
    {
        // Reached with a live process when a failed assertion leaves the test early; process_ is
        // null before serve() and after killHard().
        if (process_) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }

    // Runs one administration command to its end; its output, or empty on failure.
    QByteArray administer(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess command;
        // The data folder is added to every command, so that administration and serving work on
        // the same data.
        command.start(program(), arguments + QStringList{QStringLiteral("--data-dir"), dataDir_});
        command.write(input);
        // Ends the command's input; a command that reads to the end of it would otherwise wait
        // until the timeout.
        command.closeWriteChannel();
        // A command still running after 30 seconds counts as failed, like one with a non-zero exit
        // code.
        if (!command.waitForFinished(30000) || command.exitCode() != 0) {
            return {};
        }
        return command.readAllStandardOutput().trimmed();
    }

    // Starts serving on a free loopback port; false when it did not listen in time.
    bool serve()
    {
        const QString ready = dataDir_ + QStringLiteral("/../ready");
        // A ready file left by an earlier run holds the old port; the wait below would take it at
        // once and send the test to a server that is gone.
        QFile::remove(ready);
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Port 0 lets the system choose a free port, which the server then reports through the
        // ready file.
        process_->start(program(), {QStringLiteral("serve"), QStringLiteral("--data-dir"), dataDir_,
                                    QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                    QStringLiteral("0"), QStringLiteral("--ready-file"), ready});
        return fendral::test::waitUntil(
            [&] {
                // While the file is missing the port stays 0 and the wait goes on. A URL in it
                // that ends in :40123 gives 40123.
                QFile file(ready);
                port_ = file.open(QIODevice::ReadOnly) ? quint16(QUrl(QString::fromUtf8(file.readAll().trimmed())).port())
                                                       : 0;
                return port_ != 0;
            },
            20000);
    }

    void killHard()
    {
        // SIGKILL cannot be caught, so the server gets no chance to tidy up: its files stay as
        // they were at that moment. Waiting for the end keeps the next serve() from meeting a
        // process that still runs.
        process_->kill(); // SIGKILL
        process_->waitForFinished(5000);
        process_.reset();
    }

    // Changes with each serve(), so a connection made after a restart must ask for it again.
    quint16 port() const { return port_; }

private:
    static QString program() { return fendral::test::buildFile(QStringLiteral("bin/FendralLocalBackend")); }

    QString dataDir_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
};

// A blocking loopback connection, used from a thread of its own.
class Connection {
public:
    explicit Connection(quint16 port)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect is only remembered here; sendAll() then returns false without sending.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Connection() { ::close(fd_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool sendAll(const QByteArray& bytes)
    {
        for (qsizetype sent = 0; connected_ && sent < bytes.size();) {
            // send() may take just part of the bytes, so the loop goes on from where it stopped.
            // MSG_NOSIGNAL turns a write to a dead server into an error return; the default
            // SIGPIPE would end the test program.
            const ssize_t n = ::send(fd_, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += n;
        }
        return connected_;
    }

    // Everything up to the end of the answer's body (by its Content-Length); empty when none came.
    QByteArray answer(int timeoutMs = 20000)
    {
        QByteArray bytes;
        // Complete means headers, blank line and body are in: with the blank line at offset 100
        // and a Content-Length of 20, that is 124 bytes. Without a Content-Length the answer ends
        // with its headers.
        const auto complete = [&bytes]() {
            const qsizetype end = bytes.indexOf("\r\n\r\n");
            if (end < 0) {
                return false;
            }
            // Lower-cased because header names may come in either case; the 15 below is the length
            // of "content-length:".
            const qsizetype at = bytes.toLower().indexOf("content-length:");
            const qint64 length = at < 0 ? 0 : bytes.mid(at + 15, bytes.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            return bytes.size() >= end + 4 + length;
        };
        while (!complete()) {
            pollfd watched{fd_, POLLIN, 0};
            // The timeout holds for each wait, not for the whole answer, so a long body may take
            // longer as long as pieces keep coming.
            if (::poll(&watched, 1, timeoutMs) <= 0) {
                return {};
            }
            char piece[65536];
            const ssize_t n = ::recv(fd_, piece, sizeof piece, 0);
            // 0 means the server closed the connection; an answer cut off before its end is
            // dropped and reads as none.
            if (n <= 0) {
                return {};
            }
            bytes.append(piece, qsizetype(n));
        }
        return bytes;
    }

private:
    int fd_;
    bool connected_ = false;
};

QByteArray bodyOf(const QByteArray& answer)
{
    // The 4 skips the blank line's own bytes. An empty answer gives an empty body.
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

QByteArray scanBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    // Fills whole 32-bit words, so size must be a multiple of 4 or the last bytes stay
    // uninitialized. The same seed gives the same bytes again.
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray sha256(const QByteArray& bytes)
{
    // Hex digests keep a failed comparison to 64 characters a side where the scans are 6 MiB each.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QStringList partialFiles(const QString& folder)
{
    QStringList found;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        // Uploads in progress are recognised by ".part-" in their path. A folder that does not
        // exist gives an empty list.
        if (path.contains(QStringLiteral(".part-"))) {
            found << path;
        }
    }
    return found;
}

TEST(KilledServer, AfterAKillDuringTenUploadsEveryAcknowledgedObjectIsIntactAndNoPartialFileIsLeft)
{
    fendral::test::coreApp();
    // Declared before the server and so removed after it, when the process no longer writes there.
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    ServerProgram server(data);
    // The password goes in as a line on standard input, not among the arguments.
    ASSERT_FALSE(server.administer({QStringLiteral("add-user"), QStringLiteral("--email"),
                                    QStringLiteral("north@klinik.test"), QStringLiteral("--clinic"),
                                    QStringLiteral("Kuzey Klinik")},
                                   kPassword + "\n")
                     .isNull());
    const QByteArray anonKey = server.administer({QStringLiteral("anon-key")});
    ASSERT_FALSE(anonKey.isEmpty());
    ASSERT_TRUE(server.serve());

    QByteArray token;
    QByteArray userId;
    const auto signIn = [&]() {
        // The password is put into the JSON unescaped, which works because it has no quote or
        // backslash.
        const QByteArray body = R"({"email":"north@klinik.test","password":")" + kPassword + "\"}";
        Connection connection(server.port());
        connection.sendAll("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                           anonKey + "\r\nContent-Type: application/json\r\nContent-Length: " +
                           QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // With no answer or a refusal the object lacks these fields, and the empty token stops the
        // test below.
        const QJsonObject session = QJsonDocument::fromJson(bodyOf(connection.answer())).object();
        token = session.value(QStringLiteral("access_token")).toString().toUtf8();
        userId = session.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString().toUtf8();
    };
    // Joined at once, so token and userId are set before they are read here or by the upload
    // threads.
    std::thread(signIn).join();
    ASSERT_FALSE(token.isEmpty());
    ASSERT_FALSE(userId.isEmpty());
    // Ends after a header line without the blank one: the caller adds further headers or closes
    // the head with an empty line. The token in it dates from before the kill and serves for the
    // reads after the restart too.
    const auto objectHead = [&](const QByteArray& method, int i) {
        return method + " /storage/v1/object/mesh-uploads/" + userId + "/scan-" + QByteArray::number(i) +
               ".stl HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + anonKey + "\r\nAuthorization: Bearer " + token +
               "\r\n";
    };

    // Ten uploads at once: five sent whole, five stopped halfway, when the server is killed.
    constexpr int kUploads = 10;
    constexpr int kScanBytes = 6 * 1024 * 1024;
    std::vector<QByteArray> scans;
    for (int i = 0; i < kUploads; ++i) {
        // Seeds 100 to 109 give each upload its own content, so objects mixed up with each other
        // would be noticed.
        scans.push_back(scanBytes(kScanBytes, quint32(100 + i)));
    }
    // Sized before the threads start; each thread writes its own element, and they are read after
    // the join, so no lock is needed.
    std::vector<QByteArray> answers(kUploads);
    std::atomic<int> sentAsFarAsAsked{0};
    std::atomic<bool> killed{false};
    std::vector<std::thread> uploads;
    for (int i = 0; i < kUploads; ++i) {
        uploads.emplace_back([&, i]() {
            Connection connection(server.port());
            // Both ways of framing a body meet both endings. Whole uploads are 0, 4 and 8 with a
            // length, 2 and 6 chunked; halved ones are 1, 5 and 9 with a length, 3 and 7 chunked.
            const bool whole = i % 2 == 0;
            const QByteArray framing = i % 4 < 2 ? "Content-Length: " + QByteArray::number(kScanBytes) + "\r\n"
                                                 : QByteArray("Transfer-Encoding: chunked\r\n");
            connection.sendAll(objectHead("POST", i) + "Content-Type: application/octet-stream\r\n" + framing +
                               "\r\n");
            const bool chunked = framing.startsWith("Transfer");
            const QByteArray& scan = scans[std::size_t(i)];
            const qsizetype end = whole ? scan.size() : scan.size() / 2;
            // A whole scan goes out in 24 pieces of 256 KiB, a halved one in 12, which is 3 MiB.
            for (qsizetype at = 0; at < end; at += 256 * 1024) {
                const QByteArray piece = scan.mid(at, std::min<qsizetype>(256 * 1024, end - at));
                // A chunk starts with its size in hexadecimal: 262144 bytes are announced as
                // 40000.
                connection.sendAll(chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece);
            }
            if (whole) {
                if (chunked) {
                    // The chunk of size zero ends the body; without it the server would go on
                    // waiting for more.
                    connection.sendAll("0\r\n\r\n");
                }
                answers[std::size_t(i)] = connection.answer();
            }
            // Counted after the answer of a whole upload has been waited for, so at ten no
            // acknowledgement is still on its way.
            ++sentAsFarAsAsked;
            // Leaving the thread would close its connection and break off a halved upload before
            // the kill; it has to stay open until the server is dead.
            while (!killed.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    const QString objects = data + QStringLiteral("/storage/mesh-uploads/") + QString::fromUtf8(userId);
    ASSERT_TRUE(fendral::test::waitUntil([&] { return sentAsFarAsAsked.load() == kUploads; }, 60000));
    // The five unfinished ones are being written when the server dies.
    EXPECT_TRUE(fendral::test::waitUntil([&] { return partialFiles(objects).size() == kUploads / 2; }, 10000))
        << partialFiles(objects).join(' ').toStdString();
    server.killHard();
    // Set after the kill, so that no connection closes while the server still lives.
    killed = true;
    for (std::thread& upload : uploads) {
        upload.join();
    }

    ASSERT_TRUE(server.serve());
    // Looked at before the first request, over the whole data folder: the leftovers of the kill
    // must be gone by the time the server listens.
    EXPECT_TRUE(partialFiles(data).isEmpty()) << partialFiles(data).join(' ').toStdString();
    for (int i = 0; i < kUploads; ++i) {
        QByteArray read;
        std::thread([&]() {
            Connection connection(server.port());
            connection.sendAll(objectHead("GET", i) + "\r\n");
            read = connection.answer();
        }).join();
        if (i % 2 == 0) {
            // The answer from before the kill: a whole upload that was not acknowledged would make
            // the comparison below meaningless.
            ASSERT_TRUE(answers[std::size_t(i)].startsWith("HTTP/1.1 200")) << i << ": " << answers[std::size_t(i)].left(200).constData();
            EXPECT_TRUE(read.startsWith("HTTP/1.1 200")) << i << ": " << read.left(200).constData();
            EXPECT_EQ(sha256(bodyOf(read)), sha256(scans[std::size_t(i)])) << "acknowledged upload " << i;
        } else {
            EXPECT_TRUE(read.startsWith("HTTP/1.1 404")) << "unfinished upload " << i << ": " << read.left(200).constData();
            // Besides the 404, no file may stand under the final name, which would mean that half
            // a scan had been taken for an object.
            EXPECT_FALSE(QFile::exists(objects + QStringLiteral("/scan-%1.stl").arg(i)));
        }
    }
}

} // namespace killedserver
} // namespace
