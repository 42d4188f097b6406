#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace fendral::tutorial {

// One question of a workspace's questions file. Keys name translation texts; media names a
// clip of the media store, selector the control the answer is about, flowId/chapterId the
// tour chapter that shows it.
struct FaqEntry {
    std::string id;
    std::string questionKey;
    std::string answerKey;
    std::vector<std::string> tags;
    std::string media;
    std::string flowId;
    std::string chapterId;
    std::string selector;
};

struct FaqDocument {
    std::string workspaceKey;
    std::vector<FaqEntry> entries; // display order
};

// Reads ":/src/resources/tutorial/<key>.json" (or the resolver's path). Every failure gives an
// empty document and keeps its reason in error().
class FaqLoader {
public:
    using PathResolver = std::function<QString(const std::string& key)>;

    void setPathResolver(PathResolver resolver) { resolver_ = std::move(resolver); }
    FaqDocument load(const std::string& key);
    FaqDocument parse(const QByteArray& bytes);
    const QString& error() const { return error_; }

private:
    PathResolver resolver_;
    QString error_;
};

using FaqTranslate = std::function<QString(const std::string& key)>;

// The plain words of a question or answer for searching: {ui:KEY} replaced by its text (the
// key without a translator), "**" removed, <b>, <i> and <br> tags turned into spaces.
QString sanitizeFaqText(const QString& text, const FaqTranslate& translate);

// Case-folded question, answer and tags of every entry, built anew whenever the query, the tag
// or the language changes.
class FaqSearchIndex {
public:
    FaqSearchIndex(const FaqDocument& document, const FaqTranslate& translate);

    // Positions of the matching entries: those with every word in their question first, then
    // the others, each in document order. A non-empty tag keeps only entries carrying it.
    std::vector<int> search(const QString& query, const QString& tag) const;
    bool hasTag(const QString& tag) const;
    const std::vector<QString>& allTags() const { return allTags_; }

private:
    struct Prepared {
        QString question;
        QString answer;
        std::vector<QString> tags;
    };
    std::vector<Prepared> entries_;
    std::vector<QString> allTags_; // sorted, no duplicates
};

} // namespace fendral::tutorial
