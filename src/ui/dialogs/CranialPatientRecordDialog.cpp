#include "ui/dialogs/CranialPatientRecordDialog.h"

#include "core/i18n/Lang.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "ui/QmlPatientRegistry.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <map>

namespace fendral::ui {

namespace {

const QString kClinicNameKey = QStringLiteral("report/clinicName");
const QString kClinicLogoKey = QStringLiteral("report/clinicLogoPath");
const QString kFormDateFormat = QStringLiteral("dd.MM.yyyy");

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// The trimmed text as a number with a point or a comma; -1 when it is not one or lies
// outside [low, high].
double measureOrUnset(const QString& text, double low, double high)
{
    bool ok = false;
    const double value = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && value >= low && value <= high ? value : -1.0;
}

QString measureText(double value)
{
    return value >= 0 ? QString::number(value) : QString();
}

// The record of the last report made for each patient in this session, kept in memory only (a
// patient's data never goes into the settings file): the next report of the same patient
// starts from it, another patient's never does. GUI thread only.
std::map<QString, CranialPatientDemographics>& lastReportRecords()
{
    static std::map<QString, CranialPatientDemographics> records;
    return records;
}

QString currentPatientKey()
{
    return QmlPatientRegistry::instance()->currentPatient().value(QStringLiteral("id")).toString().trimmed();
}

} // namespace

CranialPatientDemographics CranialPatientRecordDialog::buildPrefill(const CranialPatientDemographics* existing,
                                                                    const CranialPatientDemographics& current,
                                                                    bool trainingMode)
{
    CranialPatientDemographics prefill = existing ? *existing : CranialPatientDemographics();
    if (trainingMode)
        return prefill;
    if (isBlank(prefill.fullName))
        prefill.fullName = current.fullName;
    if (!prefill.birthDate.isValid())
        prefill.birthDate = current.birthDate;
    if (isBlank(prefill.gender))
        prefill.gender = current.gender;
    if (isBlank(prefill.doctorName))
        prefill.doctorName = current.doctorName;
    if (isBlank(prefill.diagnosis)) {
        prefill.diagnosis = current.diagnosis;
        prefill.diagnosisCodes = current.diagnosisCodes;
        prefill.diagnosisNames = current.diagnosisNames;
    }
    return prefill;
}

CranialPatientRecordDialog::CranialPatientRecordDialog(QWidget* parent, const CranialPatientDemographics* existing,
                                                       PatientRecordForm form)
    : AppDialog(parent)
{
    const CranialPatientDemographics current = QmlPatientRegistry::instance()->currentPatientDemographics();
    const bool training = tutorial::isTrainingMode();
    CranialPatientDemographics lastReport;
    if (!existing && !training) {
        const auto last = lastReportRecords().find(currentPatientKey());
        if (last != lastReportRecords().end() && !last->first.isEmpty()) {
            lastReport = last->second;
            lastReport.evalDate = QDate(); // a new report is evaluated today
            existing = &lastReport;
        }
    }
    const CranialPatientDemographics prefill = buildPrefill(existing, current, training);
    const bool usePrefill = existing || (!training && !isBlank(current.fullName));

    const bool brace = form == PatientRecordForm::Brace;
    titleText_ = core::Lang::s(brace ? "scs_report_patient_form_title" : "cranial_rec_hasta_bilgileri_kranial_rapor");
    treatmentFieldsShown_ = !brace;
    genderGiven_ = brace && existing && !isBlank(existing->gender);
    setWindowTitle(titleText_);
    setModal(true);

    const QSettings settings;
    prefillClinicName_ = settings.value(kClinicNameKey).toString();
    prefillClinicLogoPath_ = settings.value(kClinicLogoKey).toString();
    if (isBlank(prefillClinicName_))
        prefillClinicName_ = current.clinicName;

    const QString displayFormat = core::Lang::s("ui_date_format");
    const QDate today = QDate::currentDate();
    prefillEvalDate_ = today.toString(displayFormat);
    if (usePrefill) {
        prefillFullName_ = prefill.fullName;
        prefillGender_ = prefill.gender;
        prefillDoctorName_ = prefill.doctorName;
        prefillDiagnosis_ = prefill.diagnosis;
        prefillDiagnosisCodes_ = prefill.diagnosisCodes;
        prefillDiagnosisNames_ = prefill.diagnosisNames;
        prefillNotes_ = prefill.notes;
        prefillBirthDate_ = prefill.birthDate.isValid() ? prefill.birthDate.toString(displayFormat) : QString();
        if (prefill.evalDate.isValid())
            prefillEvalDate_ = prefill.evalDate.toString(displayFormat);
        if (!prefill.clinicName.isEmpty())
            prefillClinicName_ = prefill.clinicName;
        if (!prefill.clinicLogoPath.isEmpty())
            prefillClinicLogoPath_ = prefill.clinicLogoPath;
    }
    if (existing) {
        prefillTreatmentLabel_ = existing->treatmentLabel;
        prefillHelmetStartDate_ =
            existing->helmetStartDate.isValid() ? existing->helmetStartDate.toString(kFormDateFormat) : QString();
        prefillHelmetDailyHours_ = measureText(existing->helmetDailyHours);
        prefillHelmetRulerRequested_ = existing->helmetRulerRequested;
        prefillTapeOfcCm_ = measureText(existing->tapeOfcCm);
        anonymised_ = existing->anonymised;
        pseudonymId_ = existing->pseudonymId;
    }

    view_ = addQmlFace(QStringLiteral("qrc:/src/ui/dialogs/CranialPatientRecordDialog.qml"));

    if (parent) {
        setGeometry(parent->window()->geometry());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->availableGeometry());
    }
}

void CranialPatientRecordDialog::doAccept(const QString& fullName, const QString& birthDate, const QString& gender,
                                          const QString& doctorName, const QString& diagnosis, const QString& notes,
                                          const QString& evalDate, const QString& clinicName,
                                          const QString& clinicLogoPath, const QString& treatmentLabel,
                                          const QString& helmetStartDate, const QString& helmetDailyHours,
                                          bool helmetRulerRequested, const QString& tapeOfcCm)
{
    CranialPatientDemographics record;
    record.fullName = fullName;
    record.gender = gender;
    record.doctorName = doctorName;
    record.diagnosis = diagnosis;
    // The coded diagnoses stay with their names; a report uses them only while the text is theirs.
    record.diagnosisCodes = prefillDiagnosisCodes_;
    record.diagnosisNames = prefillDiagnosisNames_;
    record.notes = notes;
    record.birthDate = QDate::fromString(birthDate, kFormDateFormat);
    record.evalDate = QDate::fromString(evalDate, kFormDateFormat);
    if (!record.evalDate.isValid())
        record.evalDate = QDate::currentDate();
    record.clinicName = clinicName.trimmed();
    record.clinicLogoPath = clinicLogoPath.trimmed();
    record.treatmentLabel = treatmentLabel.trimmed();
    record.helmetStartDate = QDate::fromString(helmetStartDate.trimmed(), kFormDateFormat);
    record.helmetDailyHours = measureOrUnset(helmetDailyHours, 0.0, 24.0);
    record.helmetRulerRequested = helmetRulerRequested;
    record.tapeOfcCm = measureOrUnset(tapeOfcCm, 30.0, 60.0);
    record.anonymised = anonymised_;
    record.pseudonymId = pseudonymId_;
    result_ = record;
    if (const QString patient = currentPatientKey(); !patient.isEmpty() && !tutorial::isTrainingMode())
        lastReportRecords()[patient] = record;

    QSettings settings;
    settings.setValue(kClinicNameKey, record.clinicName);
    settings.setValue(kClinicLogoKey, record.clinicLogoPath);
    accept();
}

void CranialPatientRecordDialog::doReject()
{
    reject();
}

void CranialPatientRecordDialog::pickClinicLogo()
{
    const QString startFolder =
        prefillClinicLogoPath_.isEmpty() ? QDir::homePath() : QFileInfo(prefillClinicLogoPath_).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, core::Lang::s("hel_clinic_logo_pick_title"), startFolder,
                                                        core::Lang::s("hel_clinic_logo_pick_filter"));
    if (chosen.isEmpty())
        return;
    prefillClinicLogoPath_ = chosen;
    emit clinicLogoPathChanged();
}

void CranialPatientRecordDialog::clearClinicLogo()
{
    if (prefillClinicLogoPath_.isEmpty())
        return;
    prefillClinicLogoPath_.clear();
    emit clinicLogoPathChanged();
}

} // namespace fendral::ui
