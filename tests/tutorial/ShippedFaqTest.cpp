// The questions files as shipped: each loads, lists its entries in display order, and every key,
// chapter link, control and clip it names exists.
#include "support/ProgramSources.h"
#include "support/TestEnvironment.h"
#include "tutorial/FaqDocument.h"
#include "tutorial/SupabaseTutorialMediaStore.h"
#include "tutorial/TutorialFlow.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <set>

using namespace fendral::tutorial;

namespace {

// What one questions file must contain: key is the name it is loaded by, workspaceKey must equal
// the one inside the file, and ids are its entries in the order they are shown.
struct ShippedFaq {
    const char* key;
    const char* workspaceKey;
    std::vector<std::string> ids;
};

// The expected content, written out by hand. Built on the first call and then shared by reference.
// A question added, removed or moved in a file has to be changed here as well, and the total in
// the first test follows when the number changes. The ids are not uniform, "faq.afo." in one file
// and "hsd.faq." in another, so they are spelled out and not put together from the key.
const std::vector<ShippedFaq>& shippedFaqs()
{
    static const std::vector<ShippedFaq> all = {
        {"afo-faq",
         "AFO",
         {"faq.afo.align_button_disabled", "faq.afo.align_collinear", "faq.afo.align_forward_ambiguous",
          "faq.afo.align_fine_tune", "faq.afo.toecap_apply_disabled", "faq.afo.toecap_plane_failed",
          "faq.afo.toecap_auto_dims", "faq.afo.toecap_box_failed", "faq.afo.crop_confirm",
          "faq.afo.strap_add_mode_order", "faq.afo.mold_solid_pls", "faq.afo.mold_red_blue",
          "faq.afo.mold_generate_disabled", "faq.afo.mold_manual"}},
        {"hsc-faq",
         "HSC",
         {"faq.hsc.ear_marker", "faq.hsc.nasion_marker", "faq.hsc.slices_not_appearing", "faq.hsc.slice_z_reference",
          "faq.hsc.wrong_slice", "faq.hsc.edit_line_end", "faq.hsc.holes_in_mesh", "faq.hsc.stray_parts",
          "faq.hsc.hard_to_see_landmarks", "faq.hsc.pan_zoom_small", "faq.hsc.second_scan", "faq.hsc.training_case",
          "faq.hsc.toolbar_tools", "faq.hsc.fine_tune_optional"}},
        {"hsd-faq",
         "HSD",
         {"hsd.faq.apply_disabled", "hsd.faq.commit_disabled", "hsd.faq.skip_commit", "hsd.faq.ear_marker",
          "hsd.faq.skewed_alignment", "hsd.faq.cvai_extreme", "hsd.faq.target_cvai", "hsd.faq.growth_allowance",
          "hsd.faq.bump_region", "hsd.faq.heatmap_colors", "hsd.faq.trim_not_cut", "hsd.faq.lid_need_crop",
          "hsd.faq.lid_ghost", "hsd.faq.hole_scope", "hsd.faq.flatten_needs_volume", "hsd.faq.export_blocked",
          "hsd.faq.wall_thickness", "hsd.faq.approval_cleared"}},
        {"insoles-faq",
         "Insoles",
         {"insoles.faq.align_disabled", "insoles.faq.point_not_placed", "insoles.faq.side_warning",
          "insoles.faq.rearfoot_static", "insoles.faq.length_estimated", "insoles.faq.empty_rows",
          "insoles.faq.ankle_girth", "insoles.faq.optional_points", "insoles.faq.arch_no_change",
          "insoles.faq.percent_unavailable", "insoles.faq.arch_reapply", "insoles.faq.shell_fails",
          "insoles.faq.suggested_values", "insoles.faq.undo_align", "insoles.faq.upside_down",
          "insoles.faq.toecap_points"}},
        {"le-faq",
         "LE",
         {"le.faq.align_first", "le.faq.lengthen_direction", "le.faq.lengthen_twice", "le.faq.ring_place",
          "le.faq.ring_apply", "le.faq.crop_leg_line", "le.faq.crop_wrong_side", "le.faq.edge_no_open",
          "le.faq.edge_apply", "le.faq.edge_quality", "le.faq.grow_scale", "le.faq.anchor_apply", "le.faq.cnc_flow",
          "le.faq.cnc_watertight", "le.faq.mold_colors"}},
        {"scoliosis-faq",
         "Scoliosis",
         {"sco.faq.align_disabled", "sco.faq.left_right", "sco.faq.c7_warning", "sco.faq.analysis_first",
          "sco.faq.surface_vs_rx", "sco.faq.empty_design", "sco.faq.shell_stale", "sco.faq.stl_disabled",
          "sco.faq.method_diff", "sco.faq.visit_key", "sco.faq.report_when", "sco.faq.pad_place", "sco.faq.undo",
          "sco.faq.emboss_fit"}},
        {"splint-faq",
         "Splint",
         {"faq.splint.finger_handle_missing", "faq.splint.crop_apply_disabled", "faq.splint.crop_which_side",
          "faq.splint.palmar_flip", "faq.splint.palmar_depth_moves", "faq.splint.sculpt_smooth", "faq.splint.grow_unit",
          "faq.splint.flare_nothing_happens", "faq.splint.bridge_three_points", "faq.splint.strap_add_mode",
          "faq.splint.hole_whole_surface", "faq.splint.viewer_controls"}},
        {"ue-faq",
         "UE",
         {"ue.faq.align_no_effect", "ue.faq.align_orientation", "ue.faq.crop_apply_disabled", "ue.faq.crop_wrong_part",
          "ue.faq.flange_no_edge", "ue.faq.flange_wrong_end", "ue.faq.flange_nothing", "ue.faq.ring_no_ring",
          "ue.faq.ring_apply_twice", "ue.faq.ring_max", "ue.faq.ring_move_delete", "ue.faq.sculpt_no_change",
          "ue.faq.volume_failed", "ue.faq.export_pdf", "ue.faq.export_formats"}},
    };
    return all;
}

// Loads every file for the tests that look across all of them, and keeps each document beside its
// key, which the chapter test needs to work out the product. The check is an EXPECT because ASSERT
// can only be used in a function that returns nothing. A file that fails is therefore still in the
// list, with the failure already recorded.
std::vector<std::pair<std::string, FaqDocument>> loadAll()
{
    std::vector<std::pair<std::string, FaqDocument>> all;
    for (const ShippedFaq& faq : shippedFaqs()) {
        // A new loader for each file, so an error belongs to that file and not to one before it.
        FaqLoader loader;
        all.emplace_back(faq.key, loader.load(faq.key));
        EXPECT_TRUE(loader.error().isEmpty()) << faq.key << ": " << loader.error().toStdString();
    }
    return all;
}

} // namespace

TEST(ShippedFaq, EveryFileLoadsWithItsEntriesInDisplayOrder)
{
    // Step names are looked up in the Turkish texts alone. An empty table would fail every tag
    // with an underscore, so the check below stops the test with the true cause first.
    const QJsonObject toolNames = fendral::test::shippedTranslationTable().value(QLatin1String("tr")).toObject();
    ASSERT_FALSE(toolNames.isEmpty());
    size_t total = 0;
    for (const ShippedFaq& faq : shippedFaqs()) {
        SCOPED_TRACE(faq.key);
        FaqLoader loader;
        const FaqDocument document = loader.load(faq.key);
        ASSERT_TRUE(loader.error().isEmpty()) << loader.error().toStdString();
        EXPECT_EQ(document.workspaceKey, faq.workspaceKey);
        std::vector<std::string> ids;
        for (const FaqEntry& entry : document.entries) {
            ids.push_back(entry.id);
            EXPECT_FALSE(entry.tags.empty()) << entry.id << " cannot be found by a tag";
            // A tag spelled like a step key offers a chip only when it is one ("toe_cap", not
            // "toecap"): the chip's label is the step's tool name.
            for (const std::string& tag : entry.tags)
                if (tag.find('_') != std::string::npos)
                    EXPECT_TRUE(toolNames.contains(QString::fromStdString("tool_" + tag)))
                        << entry.id << ": " << tag << " is no workflow step";
        }
        // Comparing whole lists catches a missing, extra, repeated or misplaced entry in one
        // check.
        EXPECT_EQ(ids, faq.ids);
        total += document.entries.size();
    }
    // The eight lists hold 14 + 14 + 18 + 16 + 15 + 14 + 12 + 15 = 118 ids. The number is written
    // separately, so a question dropped from both the file and the list above still shows.
    EXPECT_EQ(total, 118u);
}

TEST(ShippedFaq, QuestionsAnswersAndTheirButtonNamesAreInEveryLanguage)
{
    const QJsonObject table = fendral::test::shippedTranslationTable();
    ASSERT_FALSE(table.isEmpty());
    // Captures what stands between "{ui:" and the next closing brace, so "{ui:abc}" gives abc.
    // Static, so the pattern is set up once.
    static const QRegularExpression buttonName(QStringLiteral("\\{ui:([^}]+)\\}"));
    // Filled across all files and from questions and answers alike, so a key may serve only once
    // in the whole set. insert reports false in second when the key was there already.
    std::set<std::string> keys;
    for (const auto& [faqKey, document] : loadAll())
        for (const FaqEntry& entry : document.entries)
            for (const std::string& key : {entry.questionKey, entry.answerKey}) {
                EXPECT_TRUE(keys.insert(key).second) << key << " is used twice";
                for (const char* language : {"tr", "en", "it"}) {
                    // A language missing from the table gives an empty object, so each of its
                    // texts reads as empty and is reported by key.
                    const QJsonObject texts = table.value(QLatin1String(language)).toObject();
                    const QString text = texts.value(QString::fromStdString(key)).toString();
                    // Trimmed first, so a text of blanks alone counts as missing.
                    EXPECT_FALSE(text.trimmed().isEmpty()) << faqKey << ": " << key << " lacks " << language;
                    // An answer naming a button by a key the table lacks would print the bare key.
                    for (auto match = buttonName.globalMatch(text); match.hasNext();) {
                        // The button name is looked up in the same language as the answer: a label
                        // present in English only still fails for the Turkish and Italian texts.
                        const QString label = match.next().captured(1);
                        EXPECT_FALSE(texts.value(label).toString().isEmpty())
                            << key << " names the button " << label.toStdString() << " without " << language;
                    }
                }
            }
}

TEST(ShippedFaq, EveryChapterLinkNamesAChapterOfItsOwnProductsTour)
{
    for (const auto& [faqKey, document] : loadAll()) {
        // The tour's questions are found by cutting the flow id at its dashes (afo-cnc-flow finds
        // afo-faq), so a link into another product's tour would open a tour this panel is not for.
        const std::string base = faqKey.substr(0, faqKey.size() - std::string("-faq").size());
        for (const FaqEntry& entry : document.entries) {
            // A link is optional, but an entry that names a tour must also name a chapter in it.
            if (entry.flowId.empty())
                continue;
            // rfind with position 0 looks at the start only, so this is a starts-with test:
            // "afo-cnc-flow" passes for base "afo". The dash belongs to the prefix, so that base
            // "le" does not accept a name that merely begins with those two letters.
            EXPECT_EQ(entry.flowId.rfind(base + "-", 0), 0u) << entry.id << " links to " << entry.flowId;
            EXPECT_FALSE(entry.chapterId.empty()) << entry.id;
            TutorialFlowLoader loader;
            // The tour is really loaded, because a chapter can be checked only against the list
            // inside it. A tour that does not load ends the test at once, since the chapter search
            // would have nothing to go through.
            const TutorialFlow flow = loader.load(entry.flowId);
            ASSERT_TRUE(loader.errorString().isEmpty()) << entry.flowId << ": " << loader.errorString().toStdString();
            bool found = false;
            for (const TutorialChapter& chapter : flow.chapters)
                found = found || chapter.id == entry.chapterId;
            EXPECT_TRUE(found) << entry.id << ": " << entry.flowId << " has no chapter " << entry.chapterId;
        }
    }
}

TEST(ShippedFaq, EverySelectorIsCarriedByAControl)
{
    // The selector is searched for with its double quotes, so "abc" is not found inside "abcd".
    // The name must stand in the sources as one literal; a name put together at run time would not
    // be found. The check for empty text keeps a failed read from being reported as missing
    // controls.
    const QString sources = fendral::test::programSourceText();
    ASSERT_FALSE(sources.isEmpty());
    for (const auto& [faqKey, document] : loadAll())
        for (const FaqEntry& entry : document.entries)
            if (!entry.selector.empty())
                EXPECT_TRUE(sources.contains(QString::fromStdString("\"" + entry.selector + "\"")))
                    << entry.id << ": no object name or tutorialId " << entry.selector;
}

TEST(ShippedFaq, TheTestMediaFolderHoldsEveryClipTheQuestionsName)
{
    // The folder is part of the test data and is read through the same parseManifest the store
    // offers, so no server is needed.
    const QDir folder(fendral::test::dataFile("tutorial-media"));
    QFile manifestFile(folder.filePath(QStringLiteral("manifest.json")));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const auto manifest = SupabaseTutorialMediaStore::parseManifest(manifestFile.readAll());
    ASSERT_EQ(manifest.size(), 3) << "every listed item is usable";
    int clips = 0;
    for (auto it = manifest.begin(); it != manifest.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        QFile file(folder.filePath(it->path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Size and hash are written in the manifest, so replacing a media file means updating both
        // there.
        EXPECT_EQ(bytes.size(), it->bytes);
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()), it->sha256);
        if (it->media.kind == TutorialMediaKind::Clip) {
            ++clips;
            // The sheet holds every frame: the provider cuts frame n at column n % columns.
            QImage sheet;
            ASSERT_TRUE(sheet.loadFromData(bytes));
            // Whole frames across the sheet: with a width of 1000 and frames of 300 there are 3
            // columns and the last 100 pixels go unused. Zero columns would mean a sheet narrower
            // than one frame, and the next division would fail.
            const int columns = sheet.width() / it->media.frameWidth;
            ASSERT_GT(columns, 0);
            // Rounds up, so a last row that is only partly filled counts: 10 frames in 4 columns
            // give (10 + 3) / 4 = 3 rows.
            const int rows = (it->media.frameCount + columns - 1) / columns;
            // The sheet may be taller than needed but not shorter, or the last frames would be cut
            // from outside the picture.
            EXPECT_GE(sheet.height(), rows * it->media.frameHeight);
        }
    }
    // Two of the three items must be clips; without this count the sheet checks above could be
    // skipped and the test still pass.
    EXPECT_EQ(clips, 2);
    // The other direction: every clip an entry names must be a key in the manifest. Entries
    // without media are passed over.
    for (const auto& [faqKey, document] : loadAll())
        for (const FaqEntry& entry : document.entries)
            if (!entry.media.empty())
                EXPECT_TRUE(manifest.contains(QString::fromStdString(entry.media))) << entry.id << ": " << entry.media;
}
