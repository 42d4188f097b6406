#pragma once

#include "ui/CranialPatientDemographics.h"
#include "ui/components/dialogs/AppDialog.h"

#include <QString>

class QQuickWidget;

namespace fendral::ui {

// The modal form of the patient and clinic data a clinical report prints. It prefills from
// the record the caller holds, the registry's current patient (outside training mode) and
// the remembered clinic name and logo ("report/clinicName", "report/clinicLogoPath"), and on
// acceptance parses the form into result() and remembers the clinic settings.
//
// The record given to the constructor is only read, but what the form does not show is
// carried over: the anonymisation mark and pseudonym of a record survive the dialog, and the
// treatment fields (label, helmet start, hours, ruler, tape circumference) are prefilled so a
// record keeps them unless the user changes them. Without a record from the caller, the form
// starts from the last record accepted for the registry's current patient in this session
// (kept in memory only, never for another patient), evaluated today. GUI thread only.
class CranialPatientRecordDialog : public AppDialog {
    Q_OBJECT
    Q_PROPERTY(QString prefillFullName MEMBER prefillFullName_ CONSTANT)
    Q_PROPERTY(QString prefillBirthDate MEMBER prefillBirthDate_ CONSTANT)
    Q_PROPERTY(QString prefillGender MEMBER prefillGender_ CONSTANT)
    Q_PROPERTY(QString prefillDoctorName MEMBER prefillDoctorName_ CONSTANT)
    Q_PROPERTY(QString prefillDiagnosis MEMBER prefillDiagnosis_ CONSTANT)
    Q_PROPERTY(QString prefillNotes MEMBER prefillNotes_ CONSTANT)
    Q_PROPERTY(QString prefillEvalDate MEMBER prefillEvalDate_ CONSTANT)
    Q_PROPERTY(QString prefillClinicName MEMBER prefillClinicName_ CONSTANT)
    Q_PROPERTY(QString prefillClinicLogoPath MEMBER prefillClinicLogoPath_ NOTIFY clinicLogoPathChanged)
    Q_PROPERTY(QString prefillTreatmentLabel MEMBER prefillTreatmentLabel_ CONSTANT)
    Q_PROPERTY(QString prefillHelmetStartDate MEMBER prefillHelmetStartDate_ CONSTANT)
    Q_PROPERTY(QString prefillHelmetDailyHours MEMBER prefillHelmetDailyHours_ CONSTANT)
    Q_PROPERTY(bool prefillHelmetRulerRequested MEMBER prefillHelmetRulerRequested_ CONSTANT)
    Q_PROPERTY(QString prefillTapeOfcCm MEMBER prefillTapeOfcCm_ CONSTANT)
    Q_PROPERTY(QString titleText MEMBER titleText_ CONSTANT)
    Q_PROPERTY(bool treatmentFieldsShown MEMBER treatmentFieldsShown_ CONSTANT)
    Q_PROPERTY(bool genderGiven MEMBER genderGiven_ CONSTANT)

public:
    // In the brace form a sex in the existing record is the brace record's own: the form shows
    // it and does not let it be changed.
    explicit CranialPatientRecordDialog(QWidget* parent = nullptr, const CranialPatientDemographics* existing = nullptr,
                                        PatientRecordForm form = PatientRecordForm::Cranial);

    // The existing record (or a default one) with its gaps filled from the current patient:
    // name, birth date, sex, doctor and diagnosis. In training mode the current patient is
    // not used.
    static CranialPatientDemographics buildPrefill(const CranialPatientDemographics* existing,
                                                   const CranialPatientDemographics& current, bool trainingMode);

    Q_INVOKABLE void doAccept(const QString& fullName, const QString& birthDate, const QString& gender,
                              const QString& doctorName, const QString& diagnosis, const QString& notes,
                              const QString& evalDate, const QString& clinicName, const QString& clinicLogoPath,
                              const QString& treatmentLabel = QString(), const QString& helmetStartDate = QString(),
                              const QString& helmetDailyHours = QString(), bool helmetRulerRequested = false,
                              const QString& tapeOfcCm = QString());
    Q_INVOKABLE void doReject();
    Q_INVOKABLE void pickClinicLogo();
    Q_INVOKABLE void clearClinicLogo();

    CranialPatientDemographics result() const { return result_; }
    QQuickWidget* view() const { return view_; }

signals:
    void clinicLogoPathChanged();

private:
    QString prefillFullName_;
    QString prefillBirthDate_;
    QString prefillGender_;
    QString prefillDoctorName_;
    QString prefillDiagnosis_;
    QStringList prefillDiagnosisCodes_;
    QStringList prefillDiagnosisNames_;
    QString prefillNotes_;
    QString prefillEvalDate_;
    QString prefillClinicName_;
    QString prefillClinicLogoPath_;
    QString prefillTreatmentLabel_;
    QString prefillHelmetStartDate_;
    QString prefillHelmetDailyHours_;
    bool prefillHelmetRulerRequested_ = false;
    QString prefillTapeOfcCm_;
    QString titleText_;
    bool treatmentFieldsShown_ = true;
    bool genderGiven_ = false;
    // What the form does not show, carried from the given record into the result.
    bool anonymised_ = false;
    QString pseudonymId_;

    CranialPatientDemographics result_;
    QQuickWidget* view_ = nullptr;
};

} // namespace fendral::ui
