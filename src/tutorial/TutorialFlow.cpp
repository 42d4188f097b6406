/*
 * Turns a tour's JSON into plain chapter and step values and answers questions about positions and
 * conditions. load reads a resource and hands its bytes to parse, which layers the chapter and
 * flow defaults under each step object before readStep converts it. A missing or mistyped key
 * quietly becomes a default, so error_ is set only for an unreadable resource, broken JSON or a
 * root that is not an object. The condition methods later decide from a step's token list whether
 * its button or a real event finishes it.
 */
#include "tutorial/TutorialFlow.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace fendral::tutorial {

namespace {

// The condition methods compare this as a prefix, so a longer token that begins with these 18
// characters also counts as the action button's. sizeof includes the terminating zero, hence the
// minus one in those comparisons.
constexpr char kCtaToken[] = "TutorialCtaClicked";

// Puts every key of defaults into target where target lacks it; objects under the same key
// merge the same way at any depth, any other value of target stays.
QJsonObject mergedUnder(QJsonObject target, const QJsonObject& defaults)
{
    // Only objects combine; an array in target replaces the default array whole, and an explicit
    // null counts as present and blocks the default. With target {"a":{"x":1}} and defaults
    // {"a":{"x":5,"y":2}} the result is {"a":{"x":1,"y":2}}.
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        const auto own = target.constFind(it.key());
        if (own == target.constEnd())
            target.insert(it.key(), it.value());
        else if (own->isObject() && it.value().isObject())
            target.insert(it.key(), mergedUnder(own->toObject(), it.value().toObject()));
    }
    return target;
}

std::string text(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString().toStdString();
}

std::optional<std::string> nonEmptyText(const QJsonObject& o, const char* key)
{
    const std::string value = text(o, key);
    if (value.empty())
        return std::nullopt;
    return value;
}

// Anything but an array gives an empty list: unlike a selector, a single token must still be
// written as a one-element array.
std::vector<std::string> texts(const QJsonValue& value)
{
    std::vector<std::string> out;
    for (const QJsonValue& element : value.toArray())
        out.push_back(element.toString().toStdString());
    return out;
}

TutorialTarget readTarget(const QJsonObject& o)
{
    TutorialTarget target;
    const QJsonValue selector = o.value(QLatin1String("selector"));
    if (selector.isArray()) {
        // The first non-empty entry becomes the main selector and later ones the extras: ["", "a",
        // "b"] gives selector "a" and extra "b". An empty selector means the step has no target,
        // so blanks must not take that place.
        for (const QJsonValue& element : selector.toArray()) {
            const std::string s = element.toString().toStdString();
            if (s.empty())
                continue;
            if (target.selector.empty())
                target.selector = s;
            else
                target.extraSelectors.push_back(s);
        }
    } else {
        target.selector = selector.toString().toStdString();
    }
    const QString shape = o.value(QLatin1String("shape")).toString();
    target.shape = shape == QLatin1String("Rect")     ? TargetShape::Rect
                   : shape == QLatin1String("Circle") ? TargetShape::Circle
                                                      : TargetShape::RoundedRect;
    // toInt returns the fallback for a fractional number as well as for a missing or non-numeric
    // one, so 6.5 becomes 8, not 6.
    target.paddingPx = o.value(QLatin1String("paddingPx")).toInt(8);
    target.clickThrough = o.value(QLatin1String("clickThrough")).toBool(false);
    const QJsonValue also = o.value(QLatin1String("alsoClickThrough"));
    if (also.isArray()) {
        for (const QJsonValue& element : also.toArray())
            if (element.isString() && !element.toString().isEmpty())
                target.alsoClickThrough.push_back(element.toString().toStdString());
    } else if (also.isString() && !also.toString().isEmpty()) {
        target.alsoClickThrough.push_back(also.toString().toStdString());
    }
    return target;
}

// Enumeration texts compare exactly and case-sensitively; any other text is the fallback.
template <typename Kind, size_t N>
Kind kindNamed(const QString& s, const std::pair<const char*, Kind> (&kinds)[N], Kind fallback)
{
    for (const auto& [name, kind] : kinds)
        if (s == QLatin1String(name))
            return kind;
    return fallback;
}

const std::pair<const char*, AnimationKind> kAnimationKinds[] = {
    {"None", AnimationKind::None},         {"Cursor", AnimationKind::Cursor},
    {"MiniDemo", AnimationKind::MiniDemo}, {"FadeIn", AnimationKind::FadeIn},
    {"FadeOut", AnimationKind::FadeOut},   {"ConfettiCelebrate", AnimationKind::ConfettiCelebrate},
};

const std::pair<const char*, GestureKind> kGestureKinds[] = {
    {"None", GestureKind::None},   {"Hover", GestureKind::Hover},
    {"Click", GestureKind::Click}, {"DoubleClick", GestureKind::DoubleClick},
    {"Drag", GestureKind::Drag},   {"Scroll", GestureKind::Scroll},
};

TutorialStep readStep(const QJsonObject& o)
{
    TutorialStep step;
    step.id = text(o, "id");
    step.titleKey = text(o, "titleKey");
    step.descriptionKey = text(o, "descriptionKey");
    step.ctaKey = text(o, "ctaKey");
    step.target = readTarget(o.value(QLatin1String("target")).toObject());

    const QJsonObject animation = o.value(QLatin1String("animation")).toObject();
    // A step without a kind gets the cursor animation; to have none, the file must say "None".
    // Gestures below work the other way round and default to None.
    step.animation.kind =
        kindNamed(animation.value(QLatin1String("kind")).toString(), kAnimationKinds, AnimationKind::Cursor);
    step.animation.assetId = text(animation, "assetId");
    step.animation.loopCount = animation.value(QLatin1String("loopCount")).toInt(1);
    step.animation.durationMs = animation.value(QLatin1String("durationMs")).toInt(1200);

    const QJsonObject gesture = o.value(QLatin1String("gesture")).toObject();
    step.gesture.kind = kindNamed(gesture.value(QLatin1String("kind")).toString(), kGestureKinds, GestureKind::None);
    step.gesture.fromSelector = text(gesture, "fromSelector");
    step.gesture.toSelector = text(gesture, "toSelector");
    step.gesture.durationMs = gesture.value(QLatin1String("durationMs")).toInt(900);
    step.gesture.easing = gesture.value(QLatin1String("easing")).toDouble(0.0);

    const QJsonObject condition = o.value(QLatin1String("condition")).toObject();
    step.condition.completionEvents = texts(condition.value(QLatin1String("completionEvents")));
    step.condition.preconditionEvents = texts(condition.value(QLatin1String("preconditionEvents")));
    // Advancing on completion is the default, so a step can hold back its button only when the
    // file, or defaults it inherits, says false here.
    step.condition.autoAdvanceOnCompletion = condition.value(QLatin1String("autoAdvanceOnCompletion")).toBool(true);

    step.skippable = o.value(QLatin1String("skippable")).toBool(true);
    step.showBackButton = o.value(QLatin1String("showBackButton")).toBool(true);
    step.miniDemoId = nonEmptyText(o, "miniDemoId");
    step.media = nonEmptyText(o, "media");
    return step;
}

} // namespace

bool TutorialCondition::gatesContinue() const
{
    // A step that advances by itself has nothing to hold back. Otherwise one token that is not the
    // button's is enough to gate: ["TutorialCtaClicked"] gives false, ["TutorialCtaClicked", "X"]
    // gives true, and an empty list gives false.
    if (autoAdvanceOnCompletion)
        return false;
    for (const std::string& token : completionEvents)
        if (token.compare(0, sizeof(kCtaToken) - 1, kCtaToken) != 0)
            return true;
    return false;
}

bool TutorialCondition::completesByAction() const
{
    // With no token to wait for, the button is the only way on. Unlike gatesContinue, this ignores
    // autoAdvanceOnCompletion, so callers check the gate first.
    if (completionEvents.empty())
        return true;
    for (const std::string& token : completionEvents)
        if (token.compare(0, sizeof(kCtaToken) - 1, kCtaToken) == 0)
            return true;
    return false;
}

const TutorialStep* TutorialFlow::stepAt(int chapterIndex, int stepIndex) const
{
    // Negative indexes must be refused before the casts to size_t, which would turn -1 into a huge
    // index. The returned pointer refers into chapters and is valid only until the flow is
    // replaced or its vectors change.
    if (chapterIndex < 0 || stepIndex < 0 || chapterIndex >= static_cast<int>(chapters.size()))
        return nullptr;
    const auto& steps = chapters[static_cast<size_t>(chapterIndex)].steps;
    if (stepIndex >= static_cast<int>(steps.size()))
        return nullptr;
    return &steps[static_cast<size_t>(stepIndex)];
}

bool TutorialFlow::isValidPosition(int chapterIndex, int stepIndex) const
{
    return stepAt(chapterIndex, stepIndex) != nullptr;
}

// Counts optional chapters too, unlike the step total the orchestrator announces for a position in
// a regular chapter.
int TutorialFlow::stepCount() const
{
    int n = 0;
    for (const TutorialChapter& chapter : chapters)
        n += static_cast<int>(chapter.steps.size());
    return n;
}

TutorialFlow TutorialFlowLoader::load(const std::string& flowId)
{
    error_.clear();
    const QString path = QStringLiteral(":/src/resources/tutorial/%1.json").arg(QString::fromStdString(flowId));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        TutorialFlow empty;
        empty.flowId = flowId;
        return empty;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    return parse(flowId, bytes);
}

TutorialFlow TutorialFlowLoader::parse(const std::string& flowId, const QByteArray& bytes)
{
    // Cleared on each call, so an empty errorString() after a call means that this call succeeded,
    // whatever came before.
    error_.clear();
    TutorialFlow flow;
    flow.flowId = flowId;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error_ =
            QStringLiteral("JSON parse error at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return flow;
    }
    if (!document.isObject()) {
        error_ = QStringLiteral("flow root is not an object");
        return flow;
    }
    const QJsonObject root = document.object();
    // An id written in the file wins over the requested one, so flow.flowId can differ from the id
    // the caller passed.
    const std::string ownId = text(root, "flowId");
    if (!ownId.empty())
        flow.flowId = ownId;
    flow.titleKey = text(root, "titleKey");
    const QJsonObject flowDefaults = root.value(QLatin1String("defaults")).toObject();

    for (const QJsonValue& chapterValue : root.value(QLatin1String("chapters")).toArray()) {
        const QJsonObject c = chapterValue.toObject();
        // The chapter's defaults are the target of this merge, so they win over the flow's, and
        // the step wins over both below. With paddingPx 4 in the flow's target defaults and 12 in
        // the chapter's, a step that sets none gets 12.
        const QJsonObject chapterDefaults = mergedUnder(c.value(QLatin1String("defaults")).toObject(), flowDefaults);
        TutorialChapter chapter;
        chapter.id = text(c, "id");
        chapter.titleKey = text(c, "titleKey");
        chapter.workspaceKey = text(c, "workspaceKey");
        chapter.workflowStepKey = text(c, "workflowStepKey");
        chapter.optional = c.value(QLatin1String("optional")).toBool(false);
        for (const QJsonValue& stepValue : c.value(QLatin1String("steps")).toArray())
            chapter.steps.push_back(readStep(mergedUnder(stepValue.toObject(), chapterDefaults)));
        flow.chapters.push_back(std::move(chapter));
    }
    return flow;
}

} // namespace fendral::tutorial
