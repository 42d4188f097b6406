#pragma once

#include "tutorial/FaqDocument.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class QQuickWidget;
class QWidget;

namespace fendral::tutorial {

class ITutorialMediaStore;

// Behind a workspace's questions panel: loads its questions file on first use, keeps the
// search text, tag filter and open entry, and lists the matching questions with the open
// one's answer and clip. "Show me" hands the entry to the tour. GUI thread only.
class TutorialFaqController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString activeTag READ activeTag WRITE setActiveTag NOTIFY activeTagChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY resultsChanged)
    Q_PROPERTY(QString expandedId READ expandedId NOTIFY resultsChanged)

public:
    using Translate = std::function<QString(const std::string&)>;
    using Log = std::function<void(const std::string&, const std::map<std::string, std::string>&)>;

    static constexpr int kSearchLogDelayMs = 800;

    TutorialFaqController(std::string faqKey, ITutorialMediaStore* store, Translate translate, Log log,
                          QObject* parent = nullptr);
    ~TutorialFaqController() override;

    // Candidate chip tags (the workspace's step keys), set by the tour's bootstrap.
    std::function<QStringList()> chipKeySource;
    // Where the file is read from; the compiled-in questions file when unset.
    void setPathResolver(FaqLoader::PathResolver resolver) { pathResolver_ = std::move(resolver); }

    QString query() const { return query_; }
    QString activeTag() const { return activeTag_; }
    QStringList tags() const { return tags_; }
    QVariantList chips() const { return chips_; }
    QVariantList results() const { return results_; }
    QVariantMap labels() const { return labels_; }
    QString expandedId() const { return expandedId_; }

    void setQuery(const QString& query);
    void setActiveTag(const QString& tag);

    Q_INVOKABLE void close();
    Q_INVOKABLE void toggleExpanded(const QString& id);
    Q_INVOKABLE void showMe(const QString& id);

    // Opens the panel over the anchor's window, filtered by the tag (empty: everything).
    void open(QWidget* anchor, const QString& tag);
    bool hasEntries();
    bool hasEntriesForTag(const QString& tag);
    std::optional<FaqEntry> findEntry(const QString& id);
    QString questionText(const FaqEntry& entry) const;
    QDialog* dialog() const;

signals:
    void queryChanged();
    void activeTagChanged();
    void resultsChanged();
    void showMeRequested(QString entryId);

private:
    void ensureLoaded();
    void rebuild();
    void rebuildChips();
    QVariantMap mediaOf(const FaqEntry& entry);
    void logEvent(const std::string& event, std::map<std::string, std::string> fields) const;

    std::string faqKey_;
    ITutorialMediaStore* store_ = nullptr;
    int listenerId_ = 0;
    Translate translate_;
    Log log_;
    FaqLoader::PathResolver pathResolver_;
    bool loaded_ = false;
    FaqDocument document_;
    std::unique_ptr<FaqSearchIndex> index_;
    QString query_;
    QString activeTag_;
    QString expandedId_;
    QStringList tags_;
    QVariantList chips_;
    QVariantList results_;
    QVariantMap labels_;
    QTimer searchLogTimer_;
    QPointer<QDialog> dialog_;
    QPointer<QQuickWidget> view_;
};

} // namespace fendral::tutorial
