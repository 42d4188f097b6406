#include "app/connections/ScoliosisPatientClinicalBinder.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/NeighbourEvents.h"
#include "torso/design/BraceDesignJson.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "support/SilentPatientsManager.h"
#include "support/TestEnvironment.h"
#include "tools/scoliosis/ScoliosisEvents.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QLabel>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;
namespace sc = fendral::scoliosis;

namespace patient_clinical_binder_test {

// A registry whose clinical reads and writes wait until the test answers them.
class HeldPatients : public test::SilentPatientsManager {
public:
    struct Call {
        std::string patientId;
        std::string text;
        ResultCallback answer;
    };
    std::vector<Call> reads;
    std::vector<Call> writes;

    void getPatientClinical(const std::string& patientId, ResultCallback callback) override
    {
        reads.push_back({patientId, {}, std::move(callback)});
    }
    void updatePatientClinical(const std::string& patientId, const std::string& clinicalJson,
                               ResultCallback callback) override
    {
        writes.push_back({patientId, clinicalJson, std::move(callback)});
    }
};

sc::ClinicalData girlOfTwelve()
{
    sc::ClinicalData clinical;
    clinical.age = 12.5;
    clinical.sex = 1;
    clinical.risser = 2;
    clinical.sanders = 3;
    sc::RadiographCurve curve;
    curve.region = 1;
    curve.cobb = 32.0;
    curve.apex = 8;
    curve.upper = 5;
    curve.lower = 11;
    curve.convexRight = true;
    clinical.radiographCurves.push_back(curve);
    return clinical;
}

std::string textOf(const sc::ClinicalData& clinical)
{
    return QJsonDocument(sc::clinicalDataToJson(clinical)).toJson(QJsonDocument::Compact).toStdString();
}

sc::ClinicalData clinicalOf(const std::string& text)
{
    sc::ClinicalData clinical;
    sc::clinicalDataFromJson(QJsonDocument::fromJson(QByteArray::fromStdString(text)).object(), clinical);
    return clinical;
}

struct BoundPanel {
    bool appReady = [] {
        test::guiApp();
        return true;
    }();
    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();
    std::unique_ptr<sc::ui::ScoliosisClinicalPanel> panel = std::make_unique<sc::ui::ScoliosisClinicalPanel>();
    HeldPatients patients;
    std::vector<sc::ClinicalData> handed; // what the handler was given

    BoundPanel()
    {
        app::ScoliosisPatientClinicalBinder::bind(panel.get(), bus.get(), &patients);
        bus->subscribe<sc::ScoliosisClinicalDataChangedEvent>(
            [this](sc::ScoliosisClinicalDataChangedEvent& e) { handed.push_back(e.clinical); },
            core::SubscriptionLifetime::Application);
    }
    void patientIs(const std::string& id) { bus->publish(mesh::CurrentPatientChangedEvent{id}); }

    template <typename W> W* withTutorialId(const char* id) const
    {
        for (W* widget : panel->findChildren<W*>())
            if (widget->property("tutorialId").toString() == QLatin1String(id))
                return widget;
        return nullptr;
    }
    QGroupBox* growth() const { return withTutorialId<QGroupBox>("tutorial.scoliosis.growthBox"); }
    QDoubleSpinBox* age() const { return growth()->findChild<QDoubleSpinBox*>(); }
    // Sex, Risser, Sanders and menarche, in the page's order.
    QComboBox* growthList(int i) const { return growth()->findChildren<QComboBox*>().value(i); }
    QDoubleSpinBox* mainCobb() const { return withTutorialId<QDoubleSpinBox>("tutorial.scoliosis.rxMainCobb"); }

    // The controls as the page shows them.
    sc::ClinicalData shown() const
    {
        sc::ClinicalData c;
        c.age = age()->value();
        c.sex = growthList(0)->currentIndex();
        c.risser = growthList(1)->currentData().toInt();
        c.sanders = growthList(2)->currentData().toInt();
        if (mainCobb()->value() > 0) {
            sc::RadiographCurve curve;
            curve.region = 1;
            curve.cobb = mainCobb()->value();
            c.radiographCurves.push_back(curve);
        }
        return c;
    }
    // An edit as the user makes it, sent at once instead of after the panel's pause.
    void edit(const std::function<void()>& change)
    {
        change();
        panel->flushClinicalEdits();
    }
};

void expectShows(const BoundPanel& p, double age, int sex, int risser, int sanders, double mainCobb)
{
    const sc::ClinicalData shown = p.shown();
    EXPECT_DOUBLE_EQ(shown.age, age);
    EXPECT_EQ(shown.sex, sex);
    EXPECT_EQ(shown.risser, risser);
    EXPECT_EQ(shown.sanders, sanders);
    EXPECT_DOUBLE_EQ(shown.radiographCurves.empty() ? 0.0 : shown.radiographCurves.front().cobb, mainCobb);
}

// The patient's stored values are shown and handed to the handler once read; another patient
// then shows nothing of the first.
TEST(ScoliosisPatientClinicalBinder, ShowsThePatientsStoredValuesAndNothingOfThemForTheNextPatient)
{
    BoundPanel p;
    ASSERT_NE(p.growth(), nullptr);
    ASSERT_NE(p.mainCobb(), nullptr);
    p.patientIs("p-elif");
    ASSERT_EQ(p.patients.reads.size(), 1u);
    EXPECT_EQ(p.patients.reads[0].patientId, "p-elif");
    p.patients.reads[0].answer(true, textOf(girlOfTwelve()));
    expectShows(p, 12.5, 1, 2, 3, 32.0);
    ASSERT_FALSE(p.handed.empty());
    EXPECT_EQ(p.handed.back().risser, 2);
    EXPECT_EQ(p.handed.back().radiographCurves.size(), 1u);
    EXPECT_TRUE(p.patients.writes.empty()) << "showing what is stored writes nothing back";

    // The same patient announced again (the workspace build repeats it) reads nothing again.
    p.patientIs("p-elif");
    EXPECT_EQ(p.patients.reads.size(), 1u);

    p.patientIs("p-ali");
    expectShows(p, 0.0, 0, -1, 0, 0.0);
    EXPECT_EQ(p.handed.back().risser, -1);
    ASSERT_EQ(p.patients.reads.size(), 2u);
    p.patients.reads[1].answer(true, std::string()); // nothing entered for him yet
    expectShows(p, 0.0, 0, -1, 0, 0.0);
}

// An answer for an earlier patient, or one that comes after the user began typing, changes
// nothing; a failed read is said on the analysis page.
TEST(ScoliosisPatientClinicalBinder, DropsStaleAndOvertakenReadsAndNamesAFailedOne)
{
    BoundPanel p;
    p.patientIs("p-elif");
    p.patientIs("p-ali");
    ASSERT_EQ(p.patients.reads.size(), 2u);
    p.patients.reads[0].answer(true, textOf(girlOfTwelve())); // Elif's, too late
    expectShows(p, 0.0, 0, -1, 0, 0.0);

    p.edit([&] { p.age()->setValue(14.0); });
    p.patients.reads[1].answer(true, textOf(girlOfTwelve()));
    EXPECT_DOUBLE_EQ(p.age()->value(), 14.0) << "the user's typing wins over a late read";

    p.patientIs("p-can");
    ASSERT_EQ(p.patients.reads.size(), 3u);
    p.patients.reads[2].answer(false, "HTTP 503");
    const QString said = core::Lang::s("scg_clinical_load_failed").arg(QStringLiteral("HTTP 503"));
    bool shown = false;
    for (QLabel* label : p.panel->findChildren<QLabel*>())
        shown = shown || label->text().contains(said);
    EXPECT_TRUE(shown) << "the failed read is named on the page";
}

// Edits are written for the patient they were made for, one write at a time, the newest last;
// an edit waiting when the patient changes still goes to the earlier patient.
TEST(ScoliosisPatientClinicalBinder, WritesEachEditForItsPatientInOrder)
{
    BoundPanel p;
    p.patientIs("p-elif");
    p.patients.reads[0].answer(true, std::string());

    p.edit([&] { p.age()->setValue(12.5); });
    ASSERT_EQ(p.patients.writes.size(), 1u);
    EXPECT_EQ(p.patients.writes[0].patientId, "p-elif");
    EXPECT_DOUBLE_EQ(clinicalOf(p.patients.writes[0].text).age, 12.5);

    // Two more edits while the first write runs: only the newest follows it.
    p.edit([&] { p.growthList(1)->setCurrentIndex(2); }); // Risser 1
    p.edit([&] { p.growthList(1)->setCurrentIndex(3); }); // Risser 2
    EXPECT_EQ(p.patients.writes.size(), 1u) << "a second write started before the first answered";
    p.patients.writes[0].answer(true, {});
    ASSERT_EQ(p.patients.writes.size(), 2u);
    EXPECT_EQ(clinicalOf(p.patients.writes[1].text).risser, 2);
    EXPECT_DOUBLE_EQ(clinicalOf(p.patients.writes[1].text).age, 12.5);
    p.patients.writes[1].answer(true, {});

    // The same values again (the panel also sends unchanged ones) write nothing.
    p.edit([&] { p.growthList(1)->setCurrentIndex(3); });
    p.panel->flushClinicalEdits();
    EXPECT_EQ(p.patients.writes.size(), 2u);

    // Typed for Elif, still waiting for the panel's pause when Ali becomes the patient.
    p.mainCobb()->setValue(30.0);
    p.patientIs("p-ali");
    ASSERT_EQ(p.patients.writes.size(), 3u);
    EXPECT_EQ(p.patients.writes[2].patientId, "p-elif");
    ASSERT_EQ(clinicalOf(p.patients.writes[2].text).radiographCurves.size(), 1u);
    EXPECT_DOUBLE_EQ(clinicalOf(p.patients.writes[2].text).radiographCurves[0].cobb, 30.0);

    p.patients.writes[2].answer(false, "HTTP 500");
    const QString said = core::Lang::s("scg_clinical_save_failed").arg(QStringLiteral("HTTP 500"));
    bool shown = false;
    for (QLabel* label : p.panel->findChildren<QLabel*>())
        shown = shown || label->text().contains(said);
    EXPECT_TRUE(shown) << "the failed write is named on the page";
}

// No patient, or the training case, keeps values nowhere.
TEST(ScoliosisPatientClinicalBinder, KeepsNothingWithoutARegistryPatient)
{
    for (const std::string id : {"", "training"}) {
        BoundPanel p;
        p.patientIs(id);
        p.edit([&] { p.age()->setValue(11.0); });
        EXPECT_TRUE(p.patients.reads.empty()) << id;
        EXPECT_TRUE(p.patients.writes.empty()) << id;
    }
}

} // namespace patient_clinical_binder_test
