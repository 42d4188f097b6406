#include "app/connections/ScoliosisPatientClinicalBinder.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/NeighbourEvents.h"
#include "torso/design/BraceDesignJson.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "services/PatientsManager.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "workspace/WorkspaceEvents.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fendral::app {

namespace {

using Panel = scoliosis::ui::ScoliosisClinicalPanel;
namespace sc = scoliosis;

// The analysis page, where the clinical entries are.
constexpr int kAnalysisPage = 2;

std::string clinicalText(const sc::ClinicalData& clinical)
{
    return QJsonDocument(sc::clinicalDataToJson(clinical)).toJson(QJsonDocument::Compact).toStdString();
}

// The stored text as values; nothing for an empty or unreadable text.
std::optional<sc::ClinicalData> clinicalOf(const std::string& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    if (!document.isObject() || document.object().isEmpty())
        return std::nullopt;
    sc::ClinicalData clinical;
    sc::clinicalDataFromJson(document.object(), clinical);
    return clinical;
}

// What the binder knows of the case's patient and its record.
struct PatientClinicalLink {
    QPointer<Panel> panel;
    core::EventBus* bus = nullptr;
    services::PatientsManager* patients = nullptr;
    std::string patientId; // whose values the panel shows; empty when they are kept nowhere
    std::string storedText; // what the record holds, as far as known
    int read = 0; // the latest read; older answers are dropped
    bool editedSinceRead = false;
    bool writing = false;
    // Per patient, the newest edit waiting for the running write.
    std::vector<std::pair<std::string, std::string>> queued;

    void showStatus(const char* key, const std::string& reason) const
    {
        if (panel)
            panel->appendStatus(kAnalysisPage, false, core::Lang::s(key).arg(QString::fromStdString(reason)));
    }
};

// One write at a time, so the record ends with the newest values whatever order the
// connections answer in. The answer holds the link: a queued edit is sent even after the panel
// has gone.
void write(const std::shared_ptr<PatientClinicalLink>& link, const std::string& patientId, const std::string& text)
{
    if (link->writing) {
        auto same = std::find_if(link->queued.begin(), link->queued.end(),
                                 [&patientId](const auto& entry) { return entry.first == patientId; });
        if (same != link->queued.end())
            same->second = text;
        else
            link->queued.emplace_back(patientId, text);
        return;
    }
    link->writing = true;
    link->patients->updatePatientClinical(patientId, text, [link, patientId, text](bool ok, const std::string& reason) {
        link->writing = false;
        if (!ok)
            link->showStatus("scg_clinical_save_failed", reason);
        else if (link->patientId == patientId)
            link->storedText = text;
        if (!link->queued.empty()) {
            const std::pair<std::string, std::string> next = link->queued.front();
            link->queued.erase(link->queued.begin());
            write(link, next.first, next.second);
        }
    });
}

void onEdited(const std::shared_ptr<PatientClinicalLink>& link, const sc::ClinicalData& clinical)
{
    if (link->patientId.empty())
        return;
    link->editedSinceRead = true;
    const std::string text = clinicalText(clinical);
    if (text == link->storedText && !link->writing)
        return;
    write(link, link->patientId, text);
}

void onPatientChanged(const std::shared_ptr<PatientClinicalLink>& link, const std::string& announced)
{
    const std::string patientId = tutorial::isTrainingMode() || announced == "training" ? std::string() : announced;
    if (patientId == link->patientId)
        return;
    Panel* panel = link->panel.data();
    // Edits made for the patient before are written for that patient.
    panel->flushClinicalEdits();
    const bool hadPatient = !link->patientId.empty();
    link->patientId = patientId;
    link->storedText.clear();
    link->editedSinceRead = false;
    const int read = ++link->read;
    if (hadPatient) {
        panel->showPatientClinical(sc::ClinicalData{});
        link->bus->publish(sc::ScoliosisClinicalDataChangedEvent{sc::ClinicalData{}});
    }
    if (patientId.empty())
        return;
    const std::weak_ptr<PatientClinicalLink> weak = link;
    link->patients->getPatientClinical(patientId, [weak, read](bool ok, const std::string& text) {
        const std::shared_ptr<PatientClinicalLink> owner = weak.lock();
        if (!owner || !owner->panel || owner->read != read || owner->editedSinceRead)
            return;
        if (!ok) {
            owner->showStatus("scg_clinical_load_failed", text);
            return;
        }
        owner->storedText = text;
        if (const std::optional<sc::ClinicalData> clinical = clinicalOf(text)) {
            owner->panel->showPatientClinical(*clinical);
            owner->bus->publish(sc::ScoliosisClinicalDataChangedEvent{*clinical});
        }
    });
}

} // namespace

void ScoliosisPatientClinicalBinder::bind(Panel* panel, core::EventBus* bus, services::PatientsManager* patients)
{
    if (!panel || !bus || !patients)
        return;
    auto link = std::make_shared<PatientClinicalLink>();
    link->panel = panel;
    link->bus = bus;
    link->patients = patients;
    QObject::connect(panel, &Panel::clinicalDataChanged, panel,
                     [link](sc::ClinicalData clinical) { onEdited(link, clinical); });
    bus->subscribe<mesh::CurrentPatientChangedEvent>([link](mesh::CurrentPatientChangedEvent& e) {
        if (link->panel)
            onPatientChanged(link, e.patientId);
    });
    bus->subscribe<workspace::WorkspaceTeardownEvent>([link](workspace::WorkspaceTeardownEvent&) {
        if (link->panel)
            link->panel->flushClinicalEdits();
    });
}

} // namespace fendral::app
