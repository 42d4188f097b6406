#include "support/ScreenPicture.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>
#include <QtEndian>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace fendral;

namespace fendral::test {

namespace {

pid_t g_privateServer = 0;

void stopPrivateXServer()
{
    if (g_privateServer > 0) {
        kill(g_privateServer, SIGTERM);
        waitpid(g_privateServer, nullptr, 0);
        g_privateServer = 0;
    }
}

// Starts Xvfb on display `number`; returns its pid once it accepts connections, or 0 when it
// could not take that display.
pid_t startXvfbOn(int number, const char* screenSize)
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    if (pid == 0) {
        close(fds[0]);
        // The server goes when the test process goes, however it ends (a crash skips the
        // atexit handler), and it holds none of the test's output: CTest waits for every
        // holder of a test's output to close it before it counts the test as finished.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (const int devNull = open("/dev/null", O_RDWR); devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            if (devNull > STDERR_FILENO)
                close(devNull);
        }
        const std::string display = ":" + std::to_string(number);
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::string(screenSize) + "x24";
        execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
               "tcp", nullptr);
        _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number once it accepts connections, and exits at once when the
    // display is taken.
    std::string written;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        written += c;
    close(fds[0]);
    if (written.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return 0;
    }
    return pid;
}

// Writes the pictures saved during a test before the test ends: a write left to the process's
// exit would run while Qt's image plugin loader is already torn down.
class PictureWritesEndWithTheTest : public ::testing::EmptyTestEventListener {
public:
    explicit PictureWritesEndWithTheTest(QThreadPool* writers)
        : writers_(writers)
    { }
    void OnTestEnd(const ::testing::TestInfo&) override { writers_->waitForDone(); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { writers_->waitForDone(); }

private:
    QThreadPool* writers_;
};

QThreadPool* pictureWriters()
{
    static QThreadPool* writers = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        // The listeners own the listener; the pool lives as long as the process.
        ::testing::UnitTest::GetInstance()->listeners().Append(new PictureWritesEndWithTheTest(pool));
        return pool;
    }();
    return writers;
}

// Saves the picture as <artifact dir>/<name>.png when a name is given, on a thread of its own,
// so a test does not wait for the compression; each test ends once its pictures are written.
// The least zlib effort (quality 80 is level 1) writes a screen in a third less time than the
// default for a file a fifth larger, and a road saves some ten of them.
void saveArtefact(const QImage& picture, const QString& name)
{
    if (name.isEmpty())
        return;
    const QString path = artifactDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    pictureWriters()->start([picture, path] { picture.save(path, "PNG", 80); });
}

bool displayLooksFree(int number)
{
    const std::string n = std::to_string(number);
    return access(("/tmp/.X" + n + "-lock").c_str(), F_OK) != 0 && access(("/tmp/.X11-unix/X" + n).c_str(), F_OK) != 0;
}

} // namespace

void usePrivateXServer(const char* screenSize)
{
    if (g_privateServer > 0 || QCoreApplication::instance() || !std::getenv("DISPLAY"))
        return;
    // A display number is drawn at random from a wide range rather than taking the lowest
    // free one: a server of a test that just ended may still hold its sockets while it shuts
    // down, and a new server on the same number would have its first client reach the dying
    // one.
    std::srand(static_cast<unsigned>(getpid()) * 2654435761u ^ static_cast<unsigned>(time(nullptr)));
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int number = 1000 + std::rand() % 30000;
        if (!displayLooksFree(number))
            continue;
        if (const pid_t pid = startXvfbOn(number, screenSize); pid > 0) {
            g_privateServer = pid;
            std::atexit(stopPrivateXServer);
            setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
            return;
        }
    }
}

QImage screenPictureOf(const QWidget* widget, const QString& name)
{
    const QWidget* window = widget->window();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QImage picture = screen->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    saveArtefact(picture, name);
    return picture;
}

QImage settledScreenPictureOf(const QWidget* widget, const QString& name, int minimumMs)
{
    waitUntil([] { return false; }, minimumMs);
    QImage previous = screenPictureOf(widget);
    for (int attempt = 0; attempt < 100; ++attempt) {
        waitUntil([] { return false; }, 150);
        QImage current = screenPictureOf(widget);
        if (current == previous)
            break;
        previous = std::move(current);
    }
    saveArtefact(previous, name);
    return previous;
}

QImage rootScreenPictureAt(const QRect& area, const QString& name)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("root.xwd"));
    if (QProcess::execute(QStringLiteral("xwd"),
                          {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-out"), path}) != 0)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    if (data.size() < 100)
        return {};
    auto field = [&](int index) { return qFromBigEndian<quint32>(data.constData() + 4 * index); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), bitsPerPixel = field(11),
                  bytesPerLine = field(12), byteOrder = field(7), colours = field(19);
    const qsizetype offset = headerSize + colours * 12;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || data.size() < offset + qsizetype(bytesPerLine) * height)
        return {};
    const int step = int(bitsPerPixel / 8);
    const QRect clipped = area.intersected(QRect(0, 0, int(width), int(height)));
    QImage picture(clipped.size(), QImage::Format_RGB32);
    for (int y = 0; y < clipped.height(); ++y) {
        const auto* line =
            reinterpret_cast<const uchar*>(data.constData() + offset + qsizetype(bytesPerLine) * (clipped.y() + y));
        for (int x = 0; x < clipped.width(); ++x) {
            const uchar* p = line + step * (clipped.x() + x);
            picture.setPixel(x, y,
                             byteOrder == 0 ? qRgb(p[2], p[1], p[0]) : qRgb(p[step - 3], p[step - 2], p[step - 1]));
        }
    }
    saveArtefact(picture, name);
    return picture;
}

QImage screenPictureOnceShown(const QWidget* widget, const std::function<bool(const QImage&)>& ready,
                              const QString& name, int timeoutMs)
{
    QImage picture;
    QElapsedTimer clock;
    clock.start();
    do {
        waitUntil([] { return false; }, 60);
        picture = screenPictureOf(widget);
    } while ((picture.isNull() || !ready(picture)) && clock.elapsed() < timeoutMs);
    saveArtefact(picture, name);
    return picture;
}

QRect deviceRectIn(const QImage& picture, const QWidget* widget)
{
    const QRect logical(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    const double ratio = widget->window()->devicePixelRatioF();
    const QRect device(int(std::lround(logical.x() * ratio)), int(std::lround(logical.y() * ratio)),
                       int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio)));
    return device.intersected(picture.rect());
}

double pixelDistance(QRgb a, QRgb b)
{
    const double dr = qRed(a) - qRed(b);
    const double dg = qGreen(a) - qGreen(b);
    const double db = qBlue(a) - qBlue(b);
    return std::sqrt(dr * dr + dg * dg + db * db);
}

double medianLuminance(const QImage& picture)
{
    std::vector<double> samples;
    for (int y = 2; y < picture.height(); y += 8) {
        for (int x = 2; x < picture.width(); x += 8) {
            const QRgb pixel = picture.pixel(x, y);
            samples.push_back(0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel));
        }
    }
    if (samples.empty())
        return -1;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

bool showsVerticalGradient(const QImage& picture, const QRect& area, QString* why)
{
    if (area.width() < 20 || area.height() < 20) {
        *why = QStringLiteral("the area is too small to judge");
        return false;
    }
    const int x = area.left() + area.width() * 3 / 5;
    const int samples = 6;
    int previous = 256;
    int top = 0;
    int bottom = 0;
    for (int i = 0; i < samples; ++i) {
        const int y = area.top() + area.height() * (2 + i) / (samples + 3);
        const QRgb pixel = picture.pixel(x, y);
        const int grey = qGray(pixel);
        if (grey < 25) {
            *why = QStringLiteral("near black at (%1, %2): %3").arg(x).arg(y).arg(grey);
            return false;
        }
        if (grey > previous + 2) {
            *why = QStringLiteral("not darker downwards at (%1, %2)").arg(x).arg(y);
            return false;
        }
        previous = grey;
        (i == 0 ? top : bottom) = grey;
    }
    if (top - bottom < 6) {
        *why = QStringLiteral("no gradient: top %1, bottom %2").arg(top).arg(bottom);
        return false;
    }
    return true;
}

int lightnessRange(const QImage& picture, const QRect& box)
{
    const QRect inside = box.intersected(picture.rect());
    if (inside.isEmpty()) {
        return -1;
    }
    int lowest = 255;
    int highest = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const int luminance = qGray(picture.pixel(x, y));
            lowest = std::min(lowest, luminance);
            highest = std::max(highest, luminance);
        }
    }
    return highest - lowest;
}

double shareUnlikeBackground(const QImage& picture, const QRect& box, int referenceX)
{
    const QRect inside = box.intersected(picture.rect());
    int differing = 0;
    int total = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const QRgb background = picture.pixel(referenceX, y);
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++total;
            differing += pixelDistance(picture.pixel(x, y), background) > 40.0 ? 1 : 0;
        }
    }
    return total ? double(differing) / total : 0.0;
}

double changedShare(const QImage& before, const QImage& after, const QRect& box)
{
    const QRect inside = box.intersected(before.rect()).intersected(after.rect());
    int changed = 0;
    int total = 0;
    for (int y = inside.top(); y <= inside.bottom(); y += 2) {
        for (int x = inside.left(); x <= inside.right(); x += 2) {
            ++total;
            if (pixelDistance(before.pixel(x, y), after.pixel(x, y)) > 40.0)
                ++changed;
        }
    }
    return total ? double(changed) / total : 0.0;
}

double shareOfColour(const QImage& picture, const QRect& box, const QColor& colour, double within)
{
    int hits = 0;
    int total = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (!picture.rect().contains(x, y))
                continue;
            ++total;
            hits += pixelDistance(picture.pixel(x, y), colour.rgb()) < within ? 1 : 0;
        }
    }
    return total > 0 ? double(hits) / total : 0.0;
}

bool turnWheelOver(QWidget* widget, bool down, int clicks)
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    // From a corner first: a pointer already in place never reports its arrival.
    QStringList arguments{
        "mousemove", "0", "0", "mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y())};
    for (int i = 0; i < clicks; ++i)
        arguments << "click" << (down ? "5" : "4");
    if (QProcess::execute(QStringLiteral("xdotool"), arguments) != 0)
        return false;
    // Qt reads the clicks from the display on its own time.
    waitUntil([] { return false; }, 400);
    return true;
}

} // namespace fendral::test
