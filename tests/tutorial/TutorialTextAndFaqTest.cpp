/*
 * Checks how tutorial card texts become display markup, and how a FAQ file is parsed, rejected and
 * searched. Translations come from an in-memory table behind a lookup function, which the
 * formatter, the sanitizer and the search index all accept. The search tests parse one JSON sample
 * and build an index from the document and the translated texts. Search results are positions in
 * the document's entry list, not ids, so reordering the sample changes the expected numbers.
 */
#include "tutorial/FaqDocument.h"
#include "tutorial/TutorialText.h"

#include <gtest/gtest.h>

#include <map>

using namespace fendral::tutorial;

namespace {

// The map is moved into the returned function, which therefore stays usable after this call ends.
// An unknown key gives a null string, which callers treat like a blank translation.
TutorialTranslate table(std::map<std::string, QString> texts)
{
    return [texts = std::move(texts)](const std::string& key) {
        const auto it = texts.find(key);
        return it == texts.end() ? QString() : it->second;
    };
}

} // namespace

TEST(TutorialText, CardTextsExpandLabelsBoldAndLineBreaksAndEscapeTheRest)
{
    const TutorialTranslate translate = table({{"apply_btn", QStringLiteral("Apply\u2026")},
                                               {"save_btn", QStringLiteral("Save & close")},
                                               {"blank", QString()}});
    struct Case {
        QString text;
        QString expected;
    };
    // The label loses its trailing ellipsis, and its text is escaped inside the bold tags. Of the
    // angle brackets only "<" is escaped. "\r\n" gives a single <br>, and bold does not span a
    // line break, so "**a\nb**" keeps its asterisks. A blank or unknown label falls back to its
    // key.
    const Case cases[] = {
        {QStringLiteral("Press {ui:apply_btn}."), QStringLiteral("Press <b>Apply</b>.")},
        {QStringLiteral("A & B <script>"), QStringLiteral("A &amp; B &lt;script>")},
        {QStringLiteral("line1\r\nline2"), QStringLiteral("line1<br>line2")},
        {QStringLiteral("**a\nb**"), QStringLiteral("**a<br>b**")},
        {QStringLiteral("{ui:save_btn}"), QStringLiteral("<b>Save &amp; close</b>")},
        {QStringLiteral("{ui:blank} and {ui:missing_key}"), QStringLiteral("<b>blank</b> and <b>missing_key</b>")},
        {QStringLiteral("keep <i>this</i> and **that**"), QStringLiteral("keep <i>this</i> and <b>that</b>")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatTutorialText(c.text, translate), c.expected) << c.text.toStdString();
    // An empty translate function is accepted, and the key then stands in for the label.
    EXPECT_EQ(formatTutorialText(QStringLiteral("{ui:apply_btn}"), {}), QStringLiteral("<b>apply_btn</b>"));
}

TEST(TutorialText, OnlyBoldItalicAndBreakTagsSurviveInAnyCase)
{
    // Kept tags stay exactly as written, including case and slash. Any other tag has just its "<"
    // escaped, so it shows up as text.
    EXPECT_EQ(sanitizeTutorialMarkup(QStringLiteral("<BR/>x<u>y</u>")), QStringLiteral("<BR/>x&lt;u>y&lt;/u>"));
    EXPECT_EQ(sanitizeTutorialMarkup(QStringLiteral("<br />a<B>b</B><img src=x>")),
              QStringLiteral("<br />a<B>b</B>&lt;img src=x>"));
    // The input counts as text and not as ready HTML, so an existing "&amp;" is escaped once more.
    // Quotes and ">" stay as they are.
    EXPECT_EQ(sanitizeTutorialMarkup(QStringLiteral("\"q\" > 1 &amp;")), QStringLiteral("\"q\" > 1 &amp;amp;"));
}

namespace {

// The entries differ on purpose: faq.a has the optional fields, faq.b has only tags, and faq.c has
// a number where the tag list belongs. The search tests refer to them as 0, 1 and 2.
const char* kFaqFile = R"({
  "workspaceKey": "AFO",
  "entries": [
    {"id": "faq.a", "questionKey": "q_a", "answerKey": "a_a", "tags": ["hizalama", "alignment"],
     "media": "afo.align", "selector": "tutorial.align.applyButton",
     "tutorial": {"flowId": "afo-cnc-flow", "chapterId": "align"}, "mediaPending": true},
    {"id": "faq.b", "questionKey": "q_b", "answerKey": "a_b", "tags": ["crop"]},
    {"id": "faq.c", "questionKey": "q_c", "answerKey": "a_c", "tags": 7}
  ]
})";

// The wording decides the search results below. For example, "crop" is in b's question, but in a's
// answer it appears only once {ui:apply_crop} is translated.
FaqTranslate faqTexts()
{
    return table({{"q_a", QStringLiteral("Why is the  Align button grey?")},
                  {"a_a", QStringLiteral("Place **three** points first.<BR>Then {ui:apply_crop}.")},
                  {"q_b", QStringLiteral("Why is the crop wrong?")},
                  {"a_b", QStringLiteral("The Align step must come first.")},
                  {"q_c", QStringLiteral("Strap <b>slots</b>")},
                  {"a_c", QStringLiteral("Grey button.")},
                  {"apply_crop", QStringLiteral("Apply Crop")}});
}

} // namespace

TEST(FaqFile, EntriesReadInOrderWithTheirOptionalFields)
{
    FaqLoader loader;
    const FaqDocument document = loader.parse(kFaqFile);
    EXPECT_TRUE(loader.error().isEmpty()) << loader.error().toStdString();
    EXPECT_EQ(document.workspaceKey, "AFO");
    ASSERT_EQ(document.entries.size(), 3u);
    const FaqEntry& a = document.entries[0];
    EXPECT_EQ(a.id, "faq.a");
    EXPECT_EQ(a.tags, (std::vector<std::string>{"hizalama", "alignment"}));
    EXPECT_EQ(a.media, "afo.align");
    EXPECT_EQ(a.selector, "tutorial.align.applyButton");
    // The nested "tutorial" object is flattened into flowId and chapterId on the entry.
    EXPECT_EQ(a.flowId, "afo-cnc-flow");
    EXPECT_EQ(a.chapterId, "align");
    EXPECT_TRUE(document.entries[2].tags.empty()) << "a tag list of the wrong type reads as empty";
}

TEST(FaqFile, EveryFaultRejectsTheWholeFileWithItsReason)
{
    struct Case {
        const char* json;
        QString errorStart;
    };
    // Only the start of each error is given, because the rest of a JSON error is the detail that
    // follows the prefix. In the duplicate case the first entry is valid by itself, yet it is not
    // kept either.
    const Case cases[] = {
        {R"({"workspaceKey":"AFO","entries":[{"id":"x","questionKey":"q","answerKey":"a"},
            {"id":"x","questionKey":"q2","answerKey":"a2"}]})",
         QStringLiteral("duplicate faq id x")},
        {R"({"workspaceKey":"AFO","entries":[{"id":"x","answerKey":"a"}]})",
         QStringLiteral("faq entry missing id/questionKey/answerKey")},
        {R"([1, 2])", QStringLiteral("faq json: ")},
        {R"({"workspaceKey": "AFO", )", QStringLiteral("faq json: ")},
        {R"({"entries": []})", QStringLiteral("faq json: workspaceKey missing")},
    };
    for (const Case& c : cases) {
        // A new loader for each case, so that no error text can carry over from the one before.
        FaqLoader loader;
        const FaqDocument document = loader.parse(c.json);
        EXPECT_TRUE(document.entries.empty()) << c.json;
        EXPECT_TRUE(document.workspaceKey.empty()) << c.json;
        EXPECT_TRUE(loader.error().startsWith(c.errorStart)) << loader.error().toStdString();
    }
    FaqLoader loader;
    // load() takes a name, and the resolver turns it into a path. The path given here cannot be
    // opened, so the error must name it.
    loader.setPathResolver([](const std::string&) { return QStringLiteral("/nonexistent/faq.json"); });
    EXPECT_TRUE(loader.load("afo-faq").entries.empty());
    EXPECT_TRUE(loader.error().startsWith(QStringLiteral("cannot open /nonexistent/faq.json: ")));
}

TEST(FaqSearch, QuestionMatchesComeFirstAndTagsFilterExactly)
{
    FaqLoader loader;
    const FaqDocument document = loader.parse(kFaqFile);
    const FaqSearchIndex index(document, faqTexts());

    // Two tokens in mixed case split at a double space: a has both in its question; b has
    // "align" only in its answer.
    EXPECT_EQ(index.search(QStringLiteral("WHY  align"), {}), (std::vector<int>{0, 1}));
    // Every word has to match somewhere in the entry. Entries with all words in the question come
    // first, then the others: b (1) has both in its question, while a (0) finds "crop" only in its
    // answer, so the result is 1, 0.
    EXPECT_EQ(index.search(QStringLiteral("crop why"), {}), (std::vector<int>{1, 0}))
        << "b has both words in its question; a has \"crop\" only in its answer's translated label";
    // A word found only among the tags lists the tagged entry in the second list.
    EXPECT_EQ(index.search(QStringLiteral("hizalama"), {}), (std::vector<int>{0}));
    EXPECT_EQ(index.search(QStringLiteral("grey"), {}), (std::vector<int>{0, 2}))
        << "a in its question, c in its answer: both lists, question first";
    EXPECT_EQ(index.search(QStringLiteral("button"), {}), (std::vector<int>{0, 2}));
    // An empty query with a tag lists whatever carries that tag. Case is ignored, but the whole
    // tag has to match.
    EXPECT_EQ(index.search(QString(), QStringLiteral("ALIGNMENT")), (std::vector<int>{0}));
    EXPECT_EQ(index.search(QStringLiteral("crop"), QStringLiteral("alignment")), (std::vector<int>{0}))
        << "the translated {ui:apply_crop} of a's answer is searched";
    EXPECT_TRUE(index.search(QStringLiteral("align"), QStringLiteral("align")).empty()) << "tags match exactly";
    // A query of blanks has no words to match, so the entries are all listed in document order.
    EXPECT_EQ(index.search(QStringLiteral("  "), {}), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(index.hasTag(QStringLiteral("Crop")));
    EXPECT_FALSE(index.hasTag(QStringLiteral("cro")));
    // Sorted alphabetically, not in the file's order, which starts with "hizalama".
    EXPECT_EQ(index.allTags(), (std::vector<QString>{QStringLiteral("alignment"), QStringLiteral("crop"),
                                                    QStringLiteral("hizalama")}));
}

TEST(FaqSearch, SearchTextDropsMarkupAndExpandsLabels)
{
    const FaqTranslate translate = faqTexts();
    // Bold marks vanish without a trace, but a <br> becomes a space; otherwise "points." and
    // "Then" would run together into one word.
    EXPECT_EQ(sanitizeFaqText(QStringLiteral("Place **three** points.<BR>Then {ui:apply_crop}."), translate),
              QStringLiteral("Place three points. Then Apply Crop."));
    // Each tag leaves one space and nothing is trimmed or merged: <B> gives the leading space, and
    // </B> and <br/> give the two before "some key". The label key may contain a space.
    EXPECT_EQ(sanitizeFaqText(QStringLiteral("<B>x</B><br/>{ui:some key}"), {}), QStringLiteral(" x  some key"));
}
