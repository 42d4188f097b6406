#pragma once

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::services {
class PatientsManager;
} // namespace fendral::services

namespace fendral::scoliosis::ui {
class ScoliosisClinicalPanel;
} // namespace fendral::scoliosis::ui

namespace fendral::app {

// The clinical values of the scoliosis panel (age, sex, Risser, Sanders, radiograph Cobb and the
// rest of the clinical entries) belong to the case's registry patient and are kept with its
// record on the backend, so a restart or another desktop finds them.
//
// When the case's patient changes (CurrentPatientChangedEvent) the panel and the handler go back
// to the first values, and the patient's stored values, once read, replace them; an answer for
// an earlier patient, or one that comes after the user already edited, is dropped. Every batch of
// edits (clinicalDataChanged) is written for the patient it was made for, one write at a time,
// the newest last. No patient, or a training case, stores nothing. A failed read or write is
// named on the analysis page's status line; the entries stay as they are. Workspace lifetime on
// the bus; nothing is bound without a panel, a bus or a patients manager. GUI thread only.
class ScoliosisPatientClinicalBinder {
public:
    static void bind(scoliosis::ui::ScoliosisClinicalPanel* panel, core::EventBus* bus,
                     services::PatientsManager* patients);
};

} // namespace fendral::app
