// Every event type the program subscribes to must be published somewhere in the program: a
// subscriber that only tests ever feed waits for nothing once the program runs. The sources
// are read as text, so this holds for every layer without linking it.
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace {

QString projectRoot()
{
    return QDir::cleanPath(fendral::test::dataFile("../.."));
}

// The text without its comments, so a type named only in a comment counts for nothing.
QString withoutComments(const QString& text)
{
    static const QRegularExpression comments(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString stripped = text;
    stripped.replace(comments, QStringLiteral(" "));
    return stripped;
}

struct SourceFile {
    QString path;
    QString text;
};

std::vector<SourceFile> sources(const QString& folder)
{
    std::vector<SourceFile> files;
    QDirIterator it(projectRoot() + folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.push_back(
                {QDir(projectRoot()).relativeFilePath(path), withoutComments(QString::fromUtf8(file.readAll()))});
    }
    return files;
}

// Event type (unqualified) -> a file that subscribes to it: bus->subscribe<T>(...), the
// handlers' listen<T>(...) and the tour watcher's registerEvent<T>(...).
QMap<QString, QString> subscribedTypes(const std::vector<SourceFile>& files)
{
    static const QRegularExpression subscription(
        QStringLiteral(R"(\b(?:listen|subscribe|registerEvent)\s*<\s*(?:[A-Za-z_]\w*\s*::\s*)*([A-Za-z_]\w*)\s*>)"));
    QMap<QString, QString> types;
    for (const SourceFile& file : files) {
        auto matches = subscription.globalMatch(file.text);
        while (matches.hasNext())
            types.insert(matches.next().captured(1), file.path);
    }
    return types;
}

// A use of the type that can make an event of it: anything but its subscriptions, its
// declaration and the handlers' parameters (T& or const T&).
bool isMadeSomewhere(const QString& type, const std::vector<SourceFile>& files)
{
    const QRegularExpression name(QStringLiteral(R"(\b%1\b)").arg(type));
    static const QRegularExpression subscriptionBefore(
        QStringLiteral(R"((?:listen|subscribe|registerEvent)\s*<\s*(?:[A-Za-z_]\w*\s*::\s*)*$)"));
    static const QRegularExpression declarationBefore(QStringLiteral(R"(\b(?:struct|class)\s+$)"));
    static const QRegularExpression referenceAfter(QStringLiteral(R"(^\s*&)"));
    for (const SourceFile& file : files) {
        auto matches = name.globalMatch(file.text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch m = matches.next();
            const QString before = file.text.mid(std::max<qsizetype>(0, m.capturedStart() - 80),
                                                 std::min<qsizetype>(80, m.capturedStart()));
            const QString after = file.text.mid(m.capturedEnd(), 8);
            if (subscriptionBefore.match(before).hasMatch() || declarationBefore.match(before).hasMatch() ||
                referenceAfter.match(after).hasMatch())
                continue;
            return true;
        }
    }
    return false;
}

// Subscribed types whose publisher is a page or flow not built yet. Each leaves this list
// with the page that publishes it; the test fails on an entry that gained its publisher.
const QMap<QString, const char*>& awaitingTheirPage()
{
    static const QMap<QString, const char*> pending = {
        {"AngleMeasureVisualizationToggleEvent", "side-panel angle measurement page"},
        {"DynamicSliceCalculationRequestedEvent", "head analysis page"},
        {"TrigonocephalyCalculationRequestedEvent", "head analysis page"},
        {"CranialAccumulatedSlicesUpdatedEvent", "cranial capture slice accumulation"},
        {"CropCircleClearRequestedEvent", "crop page's circle clearing"},
        {"FingerRotationApplyRequestedEvent", "finger rotation page's apply control"},
        {"MarkerAddRequestedEvent", "finger rotation page"},
        {"HsdCranialAddCuttingPlaneEvent", "helmet cross-section panel"},
        {"HsdCranialRemoveCuttingPlaneEvent", "helmet cross-section panel"},
        {"HsdCranialSetCuttingAngleEvent", "helmet cross-section panel"},
        {"HsdSymmetryRecaptureRequestedEvent", "helmet cross-section panel"},
        {"HsdLayerVisibilityChangedEvent", "helmet layer panel"},
        {"OpenFilePathRequestedEvent", "recent files list"},
        {"SmoothingRequestedWithoutCommandEvent", "smoothing preview page"},
    };
    return pending;
}

} // namespace

TEST(EventPublishers, EverySubscribedEventHasAPublisherInTheProgram)
{
    const std::vector<SourceFile> program = sources(QStringLiteral("/src"));
    const QMap<QString, QString> subscribed = subscribedTypes(program);
    ASSERT_TRUE(subscribed.contains(QStringLiteral("DefaultMeshLoadedEvent"))) << "the source scan found nothing";
    for (auto it = subscribed.begin(); it != subscribed.end(); ++it) {
        const bool made = isMadeSomewhere(it.key(), program);
        if (awaitingTheirPage().contains(it.key())) {
            EXPECT_FALSE(made) << it.key().toStdString()
                               << " now has a publisher: take it off the list of events awaiting their page";
            continue;
        }
        EXPECT_TRUE(made) << it.key().toStdString() << " is subscribed in " << it.value().toStdString()
                          << " but nothing in src publishes it";
    }
    for (auto it = awaitingTheirPage().begin(); it != awaitingTheirPage().end(); ++it)
        EXPECT_TRUE(subscribed.contains(it.key())) << it.key().toStdString() << " is no longer subscribed";
}

// The scan itself: a type that only a handler parameter names is not published; one made
// in a publish call is.
TEST(EventPublishers, ASubscriptionAndItsHandlerParameterAreNoPublisher)
{
    const std::vector<SourceFile> onlySubscribed = {
        {"a.cpp", withoutComments("struct StepEvent { };\n"
                                  "bus->subscribe<ns::StepEvent>([](ns::StepEvent& e) {});\n"
                                  "listen<StepEvent>([](const StepEvent &) {}); // publish(StepEvent{})\n")}};
    EXPECT_EQ(subscribedTypes(onlySubscribed).value("StepEvent"), QStringLiteral("a.cpp"));
    EXPECT_FALSE(isMadeSomewhere(QStringLiteral("StepEvent"), onlySubscribed));
    const std::vector<SourceFile> published = {onlySubscribed.front(),
                                               {"b.cpp", withoutComments("bus->publish(ns::StepEvent{});\n")}};
    EXPECT_TRUE(isMadeSomewhere(QStringLiteral("StepEvent"), published));
    EXPECT_FALSE(isMadeSomewhere(QStringLiteral("Step"), published)) << "a longer name is another type";
}
