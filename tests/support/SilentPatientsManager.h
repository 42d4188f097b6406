/*
 * Gives tests a patient registry whose operations have empty bodies: reads and writes alike take
 * their callback and drop it without calling it. Code that waits for a reply therefore stays in
 * its waiting state, which lets a test look at that state. Nothing is stored, so no call changes
 * what a later one returns.
 */
#pragma once

#include "services/PatientsManager.h"

namespace fendral::test {

// A patient registry that never answers and holds no patient: a test overrides the few
// operations it is about.
class SilentPatientsManager : public services::PatientsManager {
public:
    // The id is dropped: after setting "p1", currentPatientId() still returns an empty string. A
    // test about selection has to override this together with both getters below.
    void setCurrentPatientId(const std::string&) override { }
    std::string currentPatientId() const override { return {}; }
    std::optional<services::Patient> currentPatient() const override { return std::nullopt; }
    // Neither a result nor an empty list is reported from here on, so "no match" and "not answered
    // yet" stay distinct for the caller.
    void searchPatients(const std::string&, PatientsCallback) override { }
    void searchPatientsFiltered(const std::string&, const std::string&, PatientsCallback) override { }
    void getRecentPatients(int, PatientsCallback) override { }
    void getPatientInfo(const std::string&, PatientsCallback) override { }
    void getPatientDiseases(const std::string&, CodesCallback) override { }
    void getPatientDiseaseDisplayNames(const std::string&, CodesCallback) override { }
    void getAvailableDiseases(DiseasesCallback) override { }
    // No ResultCallback means neither success nor failure.
    void createPatient(const std::string&, const std::string&, ResultCallback) override { }
    void updatePatient(const std::string&, const std::string&, const std::string&, ResultCallback) override { }
    void deletePatient(const std::string&, ResultCallback) override { }
    void addPatientDisease(const std::string&, const std::string&, ResultCallback) override { }
    void removePatientDisease(const std::string&, const std::string&, ResultCallback) override { }
    void getPatientNotes(const std::string&, TextCallback) override { }
    void updatePatientNotes(const std::string&, const std::string&, ResultCallback) override { }
    void getPatientContact(const std::string&, ContactCallback) override { }
    void updatePatientContact(const std::string&, const services::PatientContact&, ResultCallback) override { }
    void getPatientClinical(const std::string&, ResultCallback) override { }
    void updatePatientClinical(const std::string&, const std::string&, ResultCallback) override { }
};

} // namespace fendral::test
