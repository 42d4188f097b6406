// Every event type the program subscribes to must be published somewhere in the program: a
// subscriber that only tests ever feed waits for nothing once the program runs. A publish
// that only a signal of ours starts counts only when something emits that signal, and every
// signal of ours that something listens to must be emitted. The sources are read as text, so
// this holds for every layer without linking it.
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <algorithm>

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

std::vector<SourceFile> sources(const QString& folder, const QStringList& patterns = {"*.cpp", "*.h"})
{
    std::vector<SourceFile> files;
    QDirIterator it(projectRoot() + folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.push_back(
                {QDir(projectRoot()).relativeFilePath(path), withoutComments(QString::fromUtf8(file.readAll()))});
    }
    return files;
}

const QStringList& busSubscriptions()
{
    static const QStringList names = {"listen", "subscribe", "registerEvent"};
    return names;
}

// The text inside the braces that open at the position.
QString bracedBody(const QString& text, qsizetype open)
{
    int depth = 1;
    qsizetype i = open + 1;
    for (; i < text.size() && depth > 0; ++i) {
        if (text[i] == QLatin1Char('{'))
            ++depth;
        else if (text[i] == QLatin1Char('}'))
            --depth;
    }
    return text.mid(open + 1, i - open - 2);
}

// The names of our function templates that subscribe their first type parameter
// (template <typename Event, typename Apply> void onPage(...) { bus->subscribe<Event>(...); }),
// with the bus's own subscriptions: a call onPage<T>(...) subscribes T as bus->subscribe<T>
// does.
QStringList subscriptionNames(const std::vector<SourceFile>& files)
{
    static const QRegularExpression head(QStringLiteral(
        R"(\btemplate\s*<\s*(?:typename|class)\s+([A-Za-z_]\w*)[^<>;{}]*>\s*[^;{}()]*?\b([A-Za-z_]\w*)\s*\([^;{}]*\)\s*(?:const\s*)?(?:noexcept\s*)?\{)"));
    QStringList names = busSubscriptions();
    for (const SourceFile& file : files) {
        for (auto heads = head.globalMatch(file.text); heads.hasNext();) {
            const QRegularExpressionMatch m = heads.next();
            const QRegularExpression subscribesIt(QStringLiteral(R"(\b(?:%1)\s*<\s*%2\s*>)")
                                                      .arg(busSubscriptions().join(QLatin1Char('|')), m.captured(1)));
            if (!names.contains(m.captured(2)) &&
                subscribesIt.match(bracedBody(file.text, m.capturedEnd() - 1)).hasMatch())
                names.append(m.captured(2));
        }
    }
    return names;
}

// Event type (unqualified) -> a file that subscribes to it: bus->subscribe<T>(...), the
// handlers' listen<T>(...), the tour watcher's registerEvent<T>(...) and every other helper
// of subscriptionNames.
QMap<QString, QString> subscribedTypes(const std::vector<SourceFile>& files,
                                       const QStringList& subscriptions = busSubscriptions())
{
    const QRegularExpression subscription(
        QStringLiteral(R"(\b(?:%1)\s*<\s*(?:[A-Za-z_]\w*\s*::\s*)*([A-Za-z_]\w*)\s*[,>])")
            .arg(subscriptions.join(QLatin1Char('|'))));
    QMap<QString, QString> types;
    for (const SourceFile& file : files) {
        auto matches = subscription.globalMatch(file.text);
        while (matches.hasNext())
            types.insert(matches.next().captured(1), file.path);
    }
    return types;
}

// The argument text of every connect(...) call, from its opening parenthesis to its match.
struct ConnectCall {
    qsizetype begin = 0;
    qsizetype end = 0;
    QString arguments;
};

std::vector<ConnectCall> connectCalls(const QString& text)
{
    static const QRegularExpression connect(QStringLiteral(R"(\bconnect\s*\()"));
    std::vector<ConnectCall> calls;
    auto matches = connect.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        int depth = 1;
        qsizetype i = m.capturedEnd();
        for (; i < text.size() && depth > 0; ++i) {
            if (text[i] == QLatin1Char('('))
                ++depth;
            else if (text[i] == QLatin1Char(')'))
                --depth;
        }
        calls.push_back({m.capturedStart(), i, text.mid(m.capturedEnd(), i - m.capturedEnd())});
    }
    return calls;
}

// The name of the first member pointer of a connect call: the signal it listens to.
QString listenedSignal(const QString& arguments)
{
    static const QRegularExpression memberPointer(QStringLiteral(R"(&\s*(?:[A-Za-z_]\w*\s*::\s*)+([A-Za-z_]\w*))"));
    return memberPointer.match(arguments).captured(1);
}

struct Signal {
    QString className;
    QString name;
    QString header;
};

// Signals declared in the signals: sections of the classes of our headers.
std::vector<Signal> declaredSignals(const std::vector<SourceFile>& files)
{
    static const QRegularExpression classHead(
        QStringLiteral(R"(\b(?:class|struct)\s+(?:[A-Z_]+_EXPORT\s+)?([A-Za-z_]\w*)\s*(?:final\s*)?:[^{;]*\{)"));
    static const QRegularExpression section(
        QStringLiteral(
            R"(\b(?:signals|Q_SIGNALS)\s*:(.*?)(?=\b(?:public|private|protected|signals|Q_SIGNALS)\b[^:;]*:|$))"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression function(QStringLiteral(R"(\bvoid\s+([A-Za-z_]\w*)\s*\()"));
    std::vector<Signal> found;
    for (const SourceFile& file : files) {
        if (!file.path.endsWith(QLatin1String(".h")))
            continue;
        auto classes = classHead.globalMatch(file.text);
        while (classes.hasNext()) {
            const QRegularExpressionMatch head = classes.next();
            int depth = 1;
            qsizetype i = head.capturedEnd();
            for (; i < file.text.size() && depth > 0; ++i) {
                if (file.text[i] == QLatin1Char('{'))
                    ++depth;
                else if (file.text[i] == QLatin1Char('}'))
                    --depth;
            }
            const QString body = file.text.mid(head.capturedEnd(), i - head.capturedEnd());
            auto sections = section.globalMatch(body);
            while (sections.hasNext()) {
                auto functions = function.globalMatch(sections.next().captured(1));
                while (functions.hasNext())
                    found.push_back({head.captured(1), functions.next().captured(1), file.path});
            }
        }
    }
    return found;
}

// The name of the member function whose body holds the position ("Page::save" gives "save"),
// empty outside every member function body. A lambda passed to a call of a class's function
// reads as that function's body, which only ever makes a use count.
QString enclosingMemberFunction(const QString& text, qsizetype position)
{
    static const QRegularExpression head(QStringLiteral(
        R"(\b[A-Za-z_]\w*\s*::\s*(~?[A-Za-z_]\w*)\s*\([^;{}]*\)\s*(?:const\s*)?(?:noexcept\s*)?(?::[^;{}]*)?\{)"));
    QString name;
    for (auto heads = head.globalMatch(text); heads.hasNext();) {
        const QRegularExpressionMatch m = heads.next();
        if (m.capturedEnd() > position)
            break;
        int depth = 1;
        for (qsizetype i = m.capturedEnd(); i < position && depth > 0; ++i) {
            if (text[i] == QLatin1Char('{'))
                ++depth;
            else if (text[i] == QLatin1Char('}'))
                --depth;
        }
        if (depth > 0)
            name = m.captured(1);
    }
    return name;
}

// Q_INVOKABLE member functions that neither QML nor our C++ names anywhere but in their own
// declaration and definition: what only they publish or emit never happens.
QSet<QString> uncalledInvokables(const std::vector<SourceFile>& files, const QString& qml)
{
    static const QRegularExpression declaration(QStringLiteral(R"(\bQ_INVOKABLE\s+[^;(]*?\b([A-Za-z_]\w*)\s*\()"));
    static const QRegularExpression declaredBefore(QStringLiteral(R"(\bQ_INVOKABLE\s+[^;(]*$)"));
    static const QRegularExpression qualifiedBefore(QStringLiteral(R"((?<![&\w:])\s*[A-Za-z_]\w*\s*::\s*$)"));
    static const QRegularExpression bodyAfter(QStringLiteral(R"(^\s*\([^;{}]*\)\s*(?:const\s*)?\{)"));
    QSet<QString> names;
    for (const SourceFile& file : files)
        if (file.path.endsWith(QLatin1String(".h")))
            for (auto m = declaration.globalMatch(file.text); m.hasNext();)
                names.insert(m.next().captured(1));
    QSet<QString> uncalled;
    for (const QString& name : names) {
        const QRegularExpression use(QStringLiteral(R"(\b%1\b)").arg(name));
        bool used = use.match(qml).hasMatch();
        for (auto file = files.begin(); !used && file != files.end(); ++file) {
            for (auto m = use.globalMatch(file->text); !used && m.hasNext();) {
                const QRegularExpressionMatch at = m.next();
                const QString before = file->text.mid(std::max<qsizetype>(0, at.capturedStart() - 160),
                                                      std::min<qsizetype>(160, at.capturedStart()));
                const bool definition = qualifiedBefore.match(before).hasMatch() &&
                                        bodyAfter.match(file->text.mid(at.capturedEnd(), 400)).hasMatch();
                used = !definition && !declaredBefore.match(before).hasMatch();
            }
        }
        if (!used)
            uncalled.insert(name);
    }
    return uncalled;
}

// Whether the program can emit the signal: an emit of its name outside an invokable nothing
// calls, a connect that forwards another signal into it, its own class handing out a pointer
// to it (a table of buttons, an emit through a member pointer), a call by name through the
// meta-object, or a QML call.
bool isEmitted(const Signal& signal, const std::vector<SourceFile>& files, const QString& qml,
               const QSet<QString>& uncalled = {})
{
    const QString name = QRegularExpression::escape(signal.name);
    const QRegularExpression emitted(QStringLiteral(R"(\b(?:emit|Q_EMIT)\b[^;]{0,120}?\b%1\s*\()").arg(name));
    const QRegularExpression byName(QStringLiteral("\"%1\"").arg(name));
    const QRegularExpression called(QStringLiteral(R"(\b%1\s*\()").arg(name));
    const QRegularExpression pointer(QStringLiteral(R"(&\s*(?:[A-Za-z_]\w*\s*::\s*)*%1\b)").arg(name));
    const QRegularExpression ownPointer(QStringLiteral(R"(&\s*(?:[A-Za-z_]\w*\s*::\s*)*%1\s*::\s*%2\b)")
                                            .arg(QRegularExpression::escape(signal.className), name));
    if (called.match(qml).hasMatch())
        return true;
    for (const SourceFile& file : files) {
        if (byName.match(file.text).hasMatch())
            return true;
        for (auto emits = emitted.globalMatch(file.text); emits.hasNext();)
            if (!uncalled.contains(enclosingMemberFunction(file.text, emits.next().capturedStart())))
                return true;
        const std::vector<ConnectCall> calls = connectCalls(file.text);
        const auto listenedAt = [&](qsizetype position) {
            for (const ConnectCall& call : calls)
                if (position > call.begin && position < call.end)
                    return listenedSignal(call.arguments) == signal.name;
            return false;
        };
        auto pointers = pointer.globalMatch(file.text);
        while (pointers.hasNext()) {
            const QRegularExpressionMatch m = pointers.next();
            const bool inConnect = std::any_of(calls.begin(), calls.end(), [&](const ConnectCall& call) {
                return m.capturedStart() > call.begin && m.capturedStart() < call.end;
            });
            if (inConnect && !listenedAt(m.capturedStart()))
                return true;
            const bool ownFile = QFileInfo(file.path).baseName().startsWith(signal.className);
            if (!inConnect && ownFile &&
                ownPointer.match(file.text, m.capturedStart()).capturedStart() == m.capturedStart())
                return true;
        }
    }
    return false;
}

// Whether anything listens to the signal: a connect to it or a QML handler of it.
bool isListenedTo(const Signal& signal, const std::vector<SourceFile>& files, const QString& qml)
{
    const QString handler = QStringLiteral("on") + signal.name.left(1).toUpper() + signal.name.mid(1);
    if (QRegularExpression(QStringLiteral(R"(\b%1\s*:)").arg(handler)).match(qml).hasMatch())
        return true;
    for (const SourceFile& file : files)
        for (const ConnectCall& call : connectCalls(file.text))
            if (listenedSignal(call.arguments) == signal.name)
                return true;
    return false;
}

QString qmlText()
{
    QString text;
    for (const QString& folder : {QStringLiteral("/qml_ui"), QStringLiteral("/src")})
        for (const SourceFile& file : sources(folder, {"*.qml", "*.js"}))
            text += file.text + QLatin1Char('\n');
    return text;
}

// Names of the signals of ours that nothing emits. A name that one class emits and another
// does not counts as emitted: the text alone cannot tell which object a connect names.
QSet<QString> silentSignals(const std::vector<SourceFile>& files, const QString& qml,
                            const QSet<QString>& uncalled = {})
{
    QSet<QString> silent;
    QSet<QString> emitted;
    for (const Signal& signal : declaredSignals(files))
        (isEmitted(signal, files, qml, uncalled) ? emitted : silent).insert(signal.name);
    return silent.subtract(emitted);
}

// A use of the type that can make an event of it: anything but its subscriptions, its
// declaration, the handlers' parameters (T& or const T&), a using-declaration, a member that
// keeps the last one (name_ or std::optional<T>), its meta-type registration, a use inside a
// connect to a signal nothing emits, and a use inside an invokable nothing calls.
bool isMadeSomewhere(const QString& type, const std::vector<SourceFile>& files, const QSet<QString>& silent = {},
                     const QSet<QString>& uncalled = {}, const QStringList& subscriptions = busSubscriptions())
{
    const QRegularExpression name(QStringLiteral(R"(\b%1\b)").arg(type));
    const QRegularExpression subscriptionBefore(
        QStringLiteral(R"(\b(?:%1)\s*<\s*(?:[A-Za-z_]\w*\s*::\s*)*$)").arg(subscriptions.join(QLatin1Char('|'))));
    static const QRegularExpression declarationBefore(QStringLiteral(R"(\b(?:struct|class)\s+$)"));
    static const QRegularExpression usingBefore(QStringLiteral(R"(\busing\s+(?:[A-Za-z_]\w*\s*::\s*)*$)"));
    static const QRegularExpression keptBefore(QStringLiteral(
        R"((?:std::optional|qRegisterMetaType|Q_DECLARE_METATYPE)\s*[<(]\s*(?:[A-Za-z_]\w*\s*::\s*)*$)"));
    static const QRegularExpression referenceAfter(QStringLiteral(R"(^\s*&)"));
    static const QRegularExpression memberAfter(QStringLiteral(R"(^\s+[A-Za-z_]\w*_\s*[;{=])"));
    for (const SourceFile& file : files) {
        const std::vector<ConnectCall> calls = connectCalls(file.text);
        auto matches = name.globalMatch(file.text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch m = matches.next();
            const QString before = file.text.mid(std::max<qsizetype>(0, m.capturedStart() - 80),
                                                 std::min<qsizetype>(80, m.capturedStart()));
            const QString after = file.text.mid(m.capturedEnd(), 16);
            if (subscriptionBefore.match(before).hasMatch() || declarationBefore.match(before).hasMatch() ||
                usingBefore.match(before).hasMatch() || keptBefore.match(before).hasMatch() ||
                referenceAfter.match(after).hasMatch() || memberAfter.match(after).hasMatch())
                continue;
            const bool behindASilentSignal = std::any_of(calls.begin(), calls.end(), [&](const ConnectCall& call) {
                return m.capturedStart() > call.begin && m.capturedStart() < call.end &&
                       silent.contains(listenedSignal(call.arguments));
            });
            if (behindASilentSignal || uncalled.contains(enclosingMemberFunction(file.text, m.capturedStart())))
                continue;
            return true;
        }
    }
    return false;
}

// Subscribed types that nothing in the program sends: requests whose control no page has
// (the handler answers any caller). Each leaves this list with the control that sends it;
// the test fails on an entry that gained its publisher.
const QMap<QString, const char*>& awaitingTheirPage()
{
    static const QMap<QString, const char*> pending = {
        {"AngleMeasureVisualizationToggleEvent", "no control shows or hides the angle result"},
        {"DynamicSliceCalculationRequestedEvent", "no page asks for a slice at a chosen height"},
        {"TrigonocephalyCalculationRequestedEvent", "no page asks for it; the report measures the frontal angle"},
        {"CranialAccumulatedSlicesUpdatedEvent", "the capture takes its rows from the slicer's result"},
        {"CranialCustomSliceDialogShownEvent", "the capture page has no custom slice dialog"},
        {"CranialCustomSliceAddedEvent", "the capture page has no custom slice dialog"},
        {"CranialCustomSliceDialogHiddenEvent", "the capture page has no custom slice dialog"},
        {"CropCircleClearRequestedEvent", "no control of the crop page clears the circle"},
        {"FlareSegmentArcFlippedEvent", "the flare page's segment rows have no arc flip control"},
        {"MarkerAddRequestedEvent", "no control places a marker at a given position"},
        {"MoldTrimLineRedoRefRequestedEvent", "the mould page has no reference redo control"},
        {"MoldTrimLineUndoRefRequestedEvent", "the mould page has no reference undo control"},
        {"HsdLayerVisibilityChangedEvent", "no control switches a design layer's visibility"},
        {"HsdLayerDuplicateActiveRequestedEvent",
         "the layers panel's + duplicates through its bridge; nothing calls the view's duplicateActiveLayer"},
        {"SmoothingRequestedWithoutCommandEvent",
         "the sculpt job smooths its own result, recorded with it as one undo step"},
    };
    return pending;
}

} // namespace

TEST(EventPublishers, EverySubscribedEventHasAPublisherInTheProgram)
{
    const std::vector<SourceFile> program = sources(QStringLiteral("/src"));
    const QStringList subscriptions = subscriptionNames(program);
    const QMap<QString, QString> subscribed = subscribedTypes(program, subscriptions);
    ASSERT_TRUE(subscribed.contains(QStringLiteral("DefaultMeshLoadedEvent"))) << "the source scan found nothing";
    ASSERT_GT(subscriptions.size(), busSubscriptions().size()) << "the helper scan found no subscribing template";
    const QString qml = qmlText();
    const QSet<QString> uncalled = uncalledInvokables(program, qml);
    const QSet<QString> silent = silentSignals(program, qml, uncalled);
    for (auto it = subscribed.begin(); it != subscribed.end(); ++it) {
        const bool made = isMadeSomewhere(it.key(), program, silent, uncalled, subscriptions);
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

// Signals of ours that something listens to but no control emits yet. Each leaves this list
// with the control that emits it; the test fails on an entry that gained its emitter.
const QMap<QString, const char*>& signalsAwaitingTheirControl()
{
    static const QMap<QString, const char*> pending = {
        {"CranialPhotoCaptureTool::customSliceDialogShown", "custom slice dialog"},
        {"CranialPhotoCaptureTool::customSliceAdded", "custom slice dialog"},
        {"CranialPhotoCaptureTool::customSliceDialogHidden", "custom slice dialog"},
        {"HeadAlignmentTool::ShowWidgetAxesRequested", "widget axes toggle"},
        {"HeadAlignmentTool::loadAlignmentRequested", "load alignment button"},
        {"HeadSlicerTool::headSlicerOverlayVisibilityChanged", "slice overlay toggle"},
        {"HeadSlicerTool::layerZChanged", "slice height drag on the page"},
        {"HeadSlicerTool::showPlanesToggled", "slice planes toggle"},
        {"MoldTool::trimRedoRefRequested", "reference redo control"},
        {"MoldTool::trimUndoRefRequested", "reference undo control"},
        {"SplintFlareTool::editSegmentEndpointsRequested", "segment row's endpoint edit control"},
        {"SplintFlareTool::flipSegmentArcRequested", "segment row's arc flip control"},
    };
    return pending;
}

TEST(EventPublishers, EverySignalOfOursThatIsListenedToIsEmitted)
{
    const std::vector<SourceFile> program = sources(QStringLiteral("/src"));
    const QString qml = qmlText();
    const std::vector<Signal> declared = declaredSignals(program);
    ASSERT_GT(declared.size(), 100u) << "the signal scan found almost nothing";
    const QSet<QString> uncalled = uncalledInvokables(program, qml);
    QSet<QString> seen;
    for (const Signal& signal : declared) {
        const QString key = signal.className + QStringLiteral("::") + signal.name;
        seen.insert(key);
        if (!isListenedTo(signal, program, qml))
            continue;
        const bool emitted = isEmitted(signal, program, qml, uncalled);
        if (signalsAwaitingTheirControl().contains(key)) {
            EXPECT_FALSE(emitted) << key.toStdString()
                                  << " is emitted now: take it off the list of signals awaiting their control";
            continue;
        }
        EXPECT_TRUE(emitted) << key.toStdString() << " (" << signal.header.toStdString()
                             << ") is connected but nothing emits it";
    }
    for (auto it = signalsAwaitingTheirControl().begin(); it != signalsAwaitingTheirControl().end(); ++it)
        EXPECT_TRUE(seen.contains(it.key())) << it.key().toStdString() << " is no longer declared";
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

// A helper template that subscribes its type parameter subscribes what it is called with; a
// template that publishes its parameter, or subscribes another type, is no subscription.
TEST(EventPublishers, AHelperTemplateThatSubscribesItsParameterIsASubscription)
{
    const std::vector<SourceFile> files = {
        {"Binder.cpp",
         withoutComments("template <typename Event, typename Apply>\n"
                         "void onPage(core::EventBus* bus, Apply apply)\n{\n"
                         "    bus->subscribe<Event>([apply](Event& event) { apply(event); });\n}\n"
                         "template <typename E> void send(core::EventBus* bus) { bus->publish(E{}); }\n"
                         "template <typename T> void watch(core::EventBus* bus) { bus->subscribe<Reset>(f); }\n"
                         "void Binder::bind() {\n"
                         "    onPage<ui::PageEvent>(bus, [](ui::PageEvent& e) {});\n"
                         "    send<SentEvent>(bus);\n    watch<WatchedEvent>(bus);\n}\n")}};
    const QStringList names = subscriptionNames(files);
    EXPECT_TRUE(names.contains(QStringLiteral("onPage")));
    EXPECT_FALSE(names.contains(QStringLiteral("send")));
    EXPECT_FALSE(names.contains(QStringLiteral("watch"))) << "it subscribes another type than its parameter";
    const QMap<QString, QString> subscribed = subscribedTypes(files, names);
    EXPECT_TRUE(subscribed.contains(QStringLiteral("PageEvent")));
    EXPECT_FALSE(subscribed.contains(QStringLiteral("SentEvent")));
    EXPECT_FALSE(subscribedTypes(files).contains(QStringLiteral("PageEvent"))) << "the bus's names alone miss it";
    EXPECT_FALSE(isMadeSomewhere(QStringLiteral("PageEvent"), files, {}, {}, names));
    EXPECT_TRUE(isMadeSomewhere(QStringLiteral("SentEvent"), files, {}, {}, names));
}

// A publish inside a connect to a signal that nothing emits makes nothing; once a button's
// click forwards to the signal, or an emit names it, it does.
TEST(EventPublishers, APublishBehindASignalNothingEmitsIsNoPublisher)
{
    const QString header = QStringLiteral("class Page : public QWidget {\n  Q_OBJECT\nsignals:\n"
                                          "  void applyRequested();\n  void resetRequested(int);\npublic:\n"
                                          "  void build();\n};\n");
    const QString binder = QStringLiteral(
        "QObject::connect(page, &Page::applyRequested, ctx, [bus]() { bus->publish(ApplyEvent{}); });\n");
    const SourceFile pageHeader{"Page.h", withoutComments(header)};
    const SourceFile pageBinder{"Binder.cpp", withoutComments(binder)};
    const std::vector<SourceFile> silentPage = {pageHeader, pageBinder};
    const std::vector<Signal> declared = declaredSignals(silentPage);
    ASSERT_EQ(declared.size(), 2u);
    EXPECT_EQ(declared[0].className, QStringLiteral("Page"));
    EXPECT_EQ(declared[0].name, QStringLiteral("applyRequested"));
    EXPECT_TRUE(isListenedTo(declared[0], silentPage, {}));
    EXPECT_FALSE(isListenedTo(declared[1], silentPage, {}));
    EXPECT_FALSE(isEmitted(declared[0], silentPage, {}));
    EXPECT_FALSE(isMadeSomewhere(QStringLiteral("ApplyEvent"), silentPage, silentSignals(silentPage, {})));
    EXPECT_TRUE(isMadeSomewhere(QStringLiteral("ApplyEvent"), silentPage)) << "without the signal scan it counts";

    const std::vector<std::pair<const char*, QString>> emitters = {
        {"button forwards", "connect(apply_, &QPushButton::clicked, this, &Page::applyRequested);\n"},
        {"emit", "void Page::build() { if (ready_) emit applyRequested(); }\n"},
        {"button table", "const Row rows[] = {{\"apply\", &Page::applyRequested}};\n"},
    };
    for (const auto& [what, text] : emitters) {
        const std::vector<SourceFile> files = {pageHeader, pageBinder, {"Page.cpp", withoutComments(text)}};
        EXPECT_TRUE(isEmitted(declared[0], files, {})) << what;
        EXPECT_TRUE(isMadeSomewhere(QStringLiteral("ApplyEvent"), files, silentSignals(files, {}))) << what;
    }
    EXPECT_TRUE(isEmitted(declared[0], silentPage, QStringLiteral("onClicked: page.applyRequested()"))) << "QML";
    EXPECT_TRUE(isListenedTo(declared[1], silentPage, QStringLiteral("onResetRequested: reset()"))) << "QML";
}

// A publish or an emit inside an invokable that neither QML nor C++ calls makes nothing; a
// call from either, or a function after the invokable's body, does.
TEST(EventPublishers, APublishInAnInvokableNothingCallsIsNoPublisher)
{
    const SourceFile header{"View.h", withoutComments("class View : public QWidget {\n  Q_OBJECT\npublic:\n"
                                                      "  Q_INVOKABLE void duplicateLayer();\n"
                                                      "  Q_INVOKABLE void save();\nsignals:\n"
                                                      "  void saveRequested();\n};\n")};
    const SourceFile view{"View.cpp", withoutComments("void View::duplicateLayer()\n{\n"
                                                      "    if (bus_) { publish(DuplicateEvent{}); }\n}\n"
                                                      "void View::save() { emit saveRequested(); }\n")};
    const SourceFile binder{
        "Binder.cpp",
        withoutComments("connect(view, &View::saveRequested, ctx, [bus] { bus->publish(SaveEvent{}); });\n")};
    const std::vector<SourceFile> files = {header, view, binder};
    const QSet<QString> uncalled = uncalledInvokables(files, {});
    EXPECT_EQ(uncalled, (QSet<QString>{"duplicateLayer", "save"}));
    EXPECT_FALSE(isMadeSomewhere(QStringLiteral("DuplicateEvent"), files, {}, uncalled));
    EXPECT_FALSE(isMadeSomewhere(QStringLiteral("SaveEvent"), files, silentSignals(files, {}, uncalled), uncalled));

    EXPECT_TRUE(uncalledInvokables(files, QStringLiteral("onClicked: view.duplicateLayer()")).size() == 1) << "QML";
    const std::vector<SourceFile> called = {
        header, view, binder, {"Page.cpp", withoutComments("void Page::onSave() { view_->save(); }\n")}};
    const QSet<QString> stillUncalled = uncalledInvokables(called, {});
    EXPECT_EQ(stillUncalled, QSet<QString>{"duplicateLayer"});
    EXPECT_TRUE(
        isMadeSomewhere(QStringLiteral("SaveEvent"), called, silentSignals(called, {}, stillUncalled), stillUncalled));

    const std::vector<SourceFile> afterTheBody = {
        header,
        {"View.cpp", withoutComments("void View::duplicateLayer()\n{\n}\n"
                                     "void helper(Bus* bus) { bus->publish(DuplicateEvent{}); }\n")}};
    EXPECT_TRUE(
        isMadeSomewhere(QStringLiteral("DuplicateEvent"), afterTheBody, {}, uncalledInvokables(afterTheBody, {})));
}
