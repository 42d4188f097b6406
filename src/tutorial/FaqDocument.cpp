/*
 * Loads a workspace's questions and answers from JSON and makes them searchable in the translated
 * language. The loader turns bytes into a document of translation keys, rejecting the whole
 * document at the first invalid entry. The search index then translates each key, strips the
 * markup and folds the case once, so a search only compares prepared text. Its results are
 * positions in the document's entry list, so they hold only for the document the index was built
 * from.
 */
#include "tutorial/FaqDocument.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace fendral::tutorial {

namespace {

std::string stringOf(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString().toStdString();
}

} // namespace

FaqDocument FaqLoader::load(const std::string& key)
{
    error_.clear();
    // A resolver supplies the complete path, not just a prefix. Without one, the key "x" gives
    // ":/src/resources/tutorial/x.json" in the Qt resources.
    const QString path = resolver_ ? resolver_(key)
                                   : QStringLiteral(":/src/resources/tutorial/") + QString::fromStdString(key)
                                         + QStringLiteral(".json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return {};
    }
    return parse(file.readAll());
}

FaqDocument FaqLoader::parse(const QByteArray& bytes)
{
    error_.clear();
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &parseError);
    // Valid JSON can still fail here: an array as root has no parse error, so the reason needs its
    // own text.
    if (parseError.error != QJsonParseError::NoError || !json.isObject()) {
        const QString reason = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                            : QStringLiteral("root is not an object");
        error_ = QStringLiteral("faq json: %1").arg(reason);
        return {};
    }
    const QJsonObject root = json.object();
    FaqDocument document;
    document.workspaceKey = stringOf(root, "workspaceKey");
    if (document.workspaceKey.empty()) {
        error_ = QStringLiteral("faq json: workspaceKey missing");
        return {};
    }
    std::set<std::string> seen;
    // A missing or wrongly typed "entries" reads as an empty array and gives a document without
    // entries, not an error. An element that is not an object reads as an empty one and fails the
    // id check below.
    for (const QJsonValue& value : root.value(QLatin1String("entries")).toArray()) {
        const QJsonObject object = value.toObject();
        FaqEntry entry;
        entry.id = stringOf(object, "id");
        entry.questionKey = stringOf(object, "questionKey");
        entry.answerKey = stringOf(object, "answerKey");
        if (entry.id.empty() || entry.questionKey.empty() || entry.answerKey.empty()) {
            error_ = QStringLiteral("faq entry missing id/questionKey/answerKey");
            return {};
        }
        if (!seen.insert(entry.id).second) {
            error_ = QStringLiteral("duplicate faq id %1").arg(QString::fromStdString(entry.id));
            return {};
        }
        for (const QJsonValue& tag : object.value(QLatin1String("tags")).toArray())
            entry.tags.push_back(tag.toString().toStdString());
        entry.media = stringOf(object, "media");
        entry.selector = stringOf(object, "selector");
        // The tour link is optional: without a "tutorial" object both ids are empty.
        const QJsonObject tour = object.value(QLatin1String("tutorial")).toObject();
        entry.flowId = stringOf(tour, "flowId");
        entry.chapterId = stringOf(tour, "chapterId");
        document.entries.push_back(std::move(entry));
    }
    return document;
}

// Placeholders are replaced before the markup is removed, so markup inside a translated label goes
// too. With "Save" as the translation of "save", "Press {ui:save}<br>now" becomes "Press Save
// now".
QString sanitizeFaqText(const QString& text, const FaqTranslate& translate)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{ui:([^}]+)\\}"));
    static const QRegularExpression tags(QStringLiteral("</?[bi]>|<br\\s*/?>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype copied = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(copied, match.capturedStart(0) - copied);
        // Without a translator the bare key stands in for the label. Inserted text is not searched
        // for further placeholders.
        out += translate ? translate(match.captured(1).toStdString()) : match.captured(1);
        copied = match.capturedEnd(0);
    }
    out += text.mid(copied);
    out.remove(QStringLiteral("**"));
    // A space instead of nothing keeps "a<br>b" from merging into "ab". The "**" marks above
    // vanish without one, so "**S**ave" stays one word.
    out.replace(tags, QStringLiteral(" "));
    return out;
}

FaqSearchIndex::FaqSearchIndex(const FaqDocument& document, const FaqTranslate& translate)
{
    entries_.reserve(document.entries.size());
    for (const FaqEntry& entry : document.entries) {
        Prepared prepared;
        // Without a translator the question and answer stay empty, and only the tags can be found.
        if (translate) {
            // Folding comes last because the keys inside placeholders must reach the translator
            // with their case intact.
            prepared.question = sanitizeFaqText(translate(entry.questionKey), translate).toCaseFolded();
            prepared.answer = sanitizeFaqText(translate(entry.answerKey), translate).toCaseFolded();
        }
        for (const std::string& tag : entry.tags) {
            const QString folded = QString::fromStdString(tag).toCaseFolded();
            prepared.tags.push_back(folded);
            if (std::find(allTags_.begin(), allTags_.end(), folded) == allTags_.end())
                allTags_.push_back(folded);
        }
        // One element is added per document entry, even when its texts are empty, which keeps both
        // lists' positions equal.
        entries_.push_back(std::move(prepared));
    }
    std::sort(allTags_.begin(), allTags_.end());
}

// An entry must contain every token, as a substring of its question, answer or a tag. An empty
// query has no tokens, so all entries that pass the tag filter are returned in document order.
std::vector<int> FaqSearchIndex::search(const QString& query, const QString& tag) const
{
    const QStringList tokens = query.toCaseFolded().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString wantedTag = tag.toCaseFolded();
    std::vector<int> inQuestion;
    std::vector<int> elsewhere;
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        const Prepared& entry = entries_[static_cast<std::size_t>(i)];
        // The filter needs a whole tag, unlike the tokens: "bra" as a token finds the tag "brace",
        // as a filter it does not.
        if (!wantedTag.isEmpty()
            && std::find(entry.tags.begin(), entry.tags.end(), wantedTag) == entry.tags.end())
            continue;
        bool allFound = true;
        bool allInQuestion = true;
        for (const QString& token : tokens) {
            const bool question = entry.question.contains(token);
            const bool found = question || entry.answer.contains(token)
                               || std::any_of(entry.tags.begin(), entry.tags.end(),
                                              [&](const QString& t) { return t.contains(token); });
            if (!found) {
                allFound = false;
                break;
            }
            // For "brace fit", an entry with "brace" in its question but "fit" only in its answer
            // still matches, but is listed after those with both words in the question.
            allInQuestion = allInQuestion && question;
        }
        if (!allFound)
            continue;
        (allInQuestion ? inQuestion : elsewhere).push_back(i);
    }
    inQuestion.insert(inQuestion.end(), elsewhere.begin(), elsewhere.end());
    return inQuestion;
}

bool FaqSearchIndex::hasTag(const QString& tag) const
{
    // allTags_ holds folded text, so the argument has to be folded as well.
    const QString folded = tag.toCaseFolded();
    return std::find(allTags_.begin(), allTags_.end(), folded) != allTags_.end();
}

} // namespace fendral::tutorial
