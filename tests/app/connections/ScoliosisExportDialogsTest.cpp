#include "app/connections/ScoliosisConnectionBinder.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "scoliosis/ui/ScoliosisClinicalPanel.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisEvents.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;

namespace scoliosis_export_dialogs_test {
namespace {

namespace sc = fendral::scoliosis;
using Panel = sc::ui::ScoliosisClinicalPanel;

struct Asked {
    QString caption;
    QString suggestedName;
    QString filter;
};

// The panel wired to a bus with a chooser that answers the next typed path.
struct WiredExports {
    static bool app()
    {
        test::guiApp();
        return true;
    }
    bool appReady = app();
    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();
    std::unique_ptr<Panel> panel = std::make_unique<Panel>();
    QString typed;
    std::vector<Asked> asked;
    std::vector<std::string> shellPaths;
    std::vector<std::string> mouldPaths;

    WiredExports()
    {
        app::ScoliosisConnectionBinder::bind(
            panel.get(), bus.get(), nullptr,
            [this](QWidget*, const QString& caption, const QString& name, const QString& filter) {
                asked.push_back({caption, name, filter});
                return typed;
            });
        bus->subscribe<sc::ScoliosisExportRequestedEvent>(
            [this](sc::ScoliosisExportRequestedEvent& e) { shellPaths.push_back(e.path); });
        bus->subscribe<sc::ScoliosisMouldExportRequestedEvent>(
            [this](sc::ScoliosisMouldExportRequestedEvent& e) { mouldPaths.push_back(e.path); });
        panel->setValidation({}, false, false);
    }
    QPushButton* button(const char* tutorialId) const
    {
        for (QPushButton* b : panel->findChildren<QPushButton*>()) {
            if (b->property("tutorialId").toString() == QLatin1String(tutorialId))
                return b;
        }
        return nullptr;
    }
};

TEST(ScoliosisExportDialogs, TheShellPathGoesOutAsTypedAndTheMouldPathAlwaysEndsInStl)
{
    WiredExports w;
    QPushButton* shell = w.button("tutorial.scoliosis.exportStlButton");
    QPushButton* mould = w.button("tutorial.scoliosis.exportMouldButton");
    ASSERT_TRUE(shell && mould);
    ASSERT_TRUE(shell->isEnabled() && mould->isEnabled());

    struct Case {
        const char* typed;
        std::vector<std::string> shell;
        std::vector<std::string> mould;
    };
    const Case cases[] = {
        {"/tmp/x/brace", {"/tmp/x/brace"}, {"/tmp/x/brace.stl"}},
        {"/tmp/x/a.STL", {"/tmp/x/a.STL"}, {"/tmp/x/a.STL"}},
        {"/tmp/x/a.stl.bak", {"/tmp/x/a.stl.bak"}, {"/tmp/x/a.stl.bak.stl"}},
        {"", {}, {}}, // cancelled: nothing is published
    };
    for (const Case& c : cases) {
        w.shellPaths.clear();
        w.mouldPaths.clear();
        w.typed = QString::fromUtf8(c.typed);
        shell->click();
        mould->click();
        EXPECT_EQ(w.shellPaths, c.shell) << c.typed;
        EXPECT_EQ(w.mouldPaths, c.mould) << c.typed;
    }
    ASSERT_GE(w.asked.size(), 2u);
    EXPECT_EQ(w.asked[0].caption, core::Lang::s("scs_export_tlso_title"));
    EXPECT_EQ(w.asked[0].suggestedName, core::Lang::s("scg_file_brace"));
    EXPECT_EQ(w.asked[0].filter, QStringLiteral("STL (*.stl)"));
    EXPECT_EQ(w.asked[1].caption, core::Lang::s("scs_mould_export_title"));
    EXPECT_EQ(w.asked[1].suggestedName, core::Lang::s("scg_file_mould"));
}

} // namespace
} // namespace scoliosis_export_dialogs_test
