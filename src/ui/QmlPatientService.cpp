/*
 * Turns the patients manager's callbacks into Qt signals that QML can listen to. A request checks
 * for a manager, passes its text on as UTF-8 and returns; the manager's callback then hands the
 * result to deliver, which queues the emitting step on the service's own thread. Callbacks hold
 * the service by QPointer, so a result that arrives after its destruction is dropped. After a
 * successful change to a patient or a diagnosis the success signal goes out first and the affected
 * data is asked for again, while saved notes and contact data are not read back.
 */
#include "ui/QmlPatientService.h"

#include "core/i18n/Lang.h"
#include "services/PatientsManager.h"

#include <QCollator>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <functional>

namespace fendral::ui {

namespace {

// The manager's strings are UTF-8 on both sides; this and toUtf8 are the one place where that is
// settled, so names with letters such as "ı" or "Ç" survive the round trip.
QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string toUtf8(const QString& text)
{
    return text.toStdString();
}

// The keys are what the QML delegates read, so renaming one here breaks them without a compile
// error. Rows keep the order of the vector.
QVariantList patientsToVariantList(const std::vector<services::Patient>& patients)
{
    QVariantList list;
    for (const services::Patient& patient : patients) {
        list.append(QVariantMap{{QStringLiteral("id"), fromUtf8(patient.id)},
                                {QStringLiteral("name"), fromUtf8(patient.name)},
                                {QStringLiteral("diseaseType"), fromUtf8(patient.diseaseType)},
                                {QStringLiteral("tcNo"), fromUtf8(patient.tcNo)}});
    }
    return list;
}

QVariantList diseasesToVariantList(const std::vector<services::DiseaseType>& diseases)
{
    QVariantList list;
    for (const services::DiseaseType& disease : diseases) {
        // The "id" that QML sees is the disease code, the same kind of value
        // searchPatientsFiltered takes as its diseaseCode.
        list.append(QVariantMap{{QStringLiteral("id"), fromUtf8(disease.code)},
                                {QStringLiteral("name"), fromUtf8(disease.displayName)}});
    }
    return list;
}

QVariantList codesToVariantList(const std::vector<std::string>& codes)
{
    // Codes travel as a QVariantList because the signals carry that type; toStringList serves the
    // names, which are joined into text.
    QVariantList list;
    for (const std::string& code : codes)
        list.append(fromUtf8(code));
    return list;
}

QStringList toStringList(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list.append(fromUtf8(text));
    return list;
}

// Hands a result to the service's thread in a later event-loop turn; dropped when the
// service is gone by then (checked when the callback runs and again on delivery).
void deliver(const QPointer<QmlPatientService>& service, std::function<void(QmlPatientService&)> work)
{
    if (!service)
        return;
    // The queued connection also matters when the manager answers at once: the signal then still
    // comes after the request has returned, not in the middle of it. The work is moved into the
    // closure because the caller's data is gone by the time it runs.
    QMetaObject::invokeMethod(
        service.data(),
        [service, work = std::move(work)]() {
            if (service)
                work(*service);
        },
        Qt::QueuedConnection);
}

} // namespace

// Sorts in place. The braces around QLocale matter: with parentheses the line would declare a
// function instead of a collator.
void QmlPatientService::sortByName(std::vector<services::Patient>& patients, const QString& language)
{
    // The backend orders by Unicode's root collation; the list reads in the user's language
    // (Turkish puts Ç after C and ı before i).
    QCollator collator{QLocale(language)};
    // Stable, so patients with equal names keep the order the backend gave them. The comparator
    // holds the collator by reference, which is fine because sorting ends before this method does.
    std::stable_sort(patients.begin(), patients.end(),
                     [&collator](const services::Patient& a, const services::Patient& b) {
                         return collator.compare(fromUtf8(a.name), fromUtf8(b.name)) < 0;
                     });
}

QmlPatientService::QmlPatientService(QObject* parent)
    : QObject(parent)
{ }

void QmlPatientService::setPatientsManager(services::PatientsManager* manager)
{
    // Setting the same manager again signals nothing. Null is allowed and puts the requests back
    // into their no-manager answers.
    if (manager == manager_)
        return;
    manager_ = manager;
    emit availableChanged();
}

QString QmlPatientService::diseaseNamesText(const QStringList& names)
{
    // {"A", "B"} becomes "A, B"; an empty list becomes the translated text for no disease, so the
    // label is not left blank by it.
    return names.isEmpty() ? core::Lang::s("no_disease_parens") : names.join(QStringLiteral(", "));
}

void QmlPatientService::getRecentPatients(int limit)
{
    // Answered directly, before the call returns, unlike results that come through deliver.
    if (!manager_) {
        emit recentPatientsError(core::Lang::s("patients_unavailable"));
        return;
    }
    QPointer<QmlPatientService> self(this);
    manager_->getRecentPatients(limit, [self](const std::vector<services::Patient>& patients) {
        deliver(self, [patients](QmlPatientService& service) {
            // The list goes out first so that rows can show at once; the disease names follow in a
            // second round, one signal for each patient. The manager is tested after the signal
            // because a handler may have replaced it, and an empty list needs no second request.
            emit service.recentPatientsLoaded(patientsToVariantList(patients));
            if (!service.manager_ || patients.empty())
                return;
            std::vector<std::string> ids;
            for (const services::Patient& patient : patients)
                ids.push_back(patient.id);
            QPointer<QmlPatientService> again(&service);
            // One request covers all the listed patients. The ids are captured as well as passed,
            // because the answer may lack some of them.
            service.manager_->getPatientDiseaseDisplayNamesBatch(
                ids, [again, ids](const std::map<std::string, std::vector<std::string>>& namesById) {
                    deliver(again, [ids, namesById](QmlPatientService& s) {
                        for (const std::string& id : ids) {
                            // Looping over the ids, not the map, gives a patient without an entry
                            // a signal too. For ids a and b and a map holding just a, b gets the
                            // text for no disease.
                            const auto found = namesById.find(id);
                            const QStringList names =
                                found == namesById.end() ? QStringList() : toStringList(found->second);
                            emit s.patientDiseaseNamesLoaded(fromUtf8(id), diseaseNamesText(names));
                        }
                    });
                });
        });
    });
}

void QmlPatientService::searchPatients(const QString& query)
{
    // A blank query must stop here: an empty one is what listAllPatients sends to list everybody.
    // Trimming is only for this test, and the query is passed on as typed.
    if (!manager_ || query.trimmed().isEmpty()) {
        emit patientSearchResults({}, false);
        return;
    }
    searchCapped(toUtf8(query));
}

void QmlPatientService::listAllPatients()
{
    if (!manager_) {
        emit patientSearchResults({}, false);
        return;
    }
    // The empty query asks for everybody, still under the same limit as a search.
    searchCapped(std::string());
}

void QmlPatientService::searchCapped(const std::string& query)
{
    // One row more than shown tells whether there are more.
    QPointer<QmlPatientService> self(this);
    manager_->searchPatientsLimited(query, kResultLimit + 1, [self](std::vector<services::Patient> patients) {
        // Were the limit 50, 51 rows would be asked for: 51 received means 50 shown and capped
        // true, 50 received means all shown and capped false.
        const bool capped = patients.size() > std::size_t(kResultLimit);
        if (capped)
            patients.resize(kResultLimit);
        // Sorting comes after the cut, so the rows kept are the first ones in the backend's order,
        // and only those are put in the user's order.
        sortByName(patients, core::Lang::currentLanguage());
        deliver(self, [patients, capped](QmlPatientService& s) {
            emit s.patientSearchResults(patientsToVariantList(patients), capped);
        });
    });
}

void QmlPatientService::searchPatientsFiltered(const QString& query, const QString& diseaseCode)
{
    // Without a disease this is a plain search, including its empty answer to a blank query. With
    // a disease the query goes to the manager even when blank.
    if (diseaseCode.isEmpty()) {
        searchPatients(query);
        return;
    }
    if (!manager_) {
        emit patientSearchResults({}, false);
        return;
    }
    QPointer<QmlPatientService> self(this);
    manager_->searchPatientsFiltered(toUtf8(query), toUtf8(diseaseCode),
                                     [self](std::vector<services::Patient> patients) {
                                         sortByName(patients, core::Lang::currentLanguage());
                                         deliver(self, [patients](QmlPatientService& s) {
                                             // This search asks for no row limit, so the capped
                                             // flag is false.
                                             emit s.patientSearchResults(patientsToVariantList(patients), false);
                                         });
                                     });
}

void QmlPatientService::selectPatient(const QString& patientId)
{
    if (!manager_)
        return;
    QPointer<QmlPatientService> self(this);
    // Runs in steps: the patient's name first, then the disease codes for patientSelected and the
    // display names for patientDiseaseNamesLoaded. Those two are separate requests, so their
    // signals may come in either order. A patient that is not found ends the selection without a
    // signal.
    manager_->getPatientInfo(toUtf8(patientId), [self, patientId](const std::vector<services::Patient>& patients) {
        if (!self || patients.empty() || !self->manager_)
            return;
        // Copied now because the codes arrive in a later callback, when this vector no longer
        // exists.
        const QString name = fromUtf8(patients.front().name);
        self->manager_->getPatientDiseases(toUtf8(patientId),
                                           [self, patientId, name](const std::vector<std::string>& codes) {
                                               deliver(self, [patientId, name, codes](QmlPatientService& s) {
                                                   emit s.patientSelected(patientId, name, codesToVariantList(codes));
                                               });
                                           });
        // Checked again because the call above handed control to the manager, and the service or
        // its manager may have changed by the time it returns.
        if (!self || !self->manager_)
            return;
        self->manager_->getPatientDiseaseDisplayNames(
            toUtf8(patientId), [self, patientId](const std::vector<std::string>& names) {
                deliver(self, [patientId, names](QmlPatientService& s) {
                    emit s.patientDiseaseNamesLoaded(patientId, diseaseNamesText(toStringList(names)));
                });
            });
    });
}

void QmlPatientService::getPatientInfo(const QString& patientId)
{
    if (!manager_)
        return;
    QPointer<QmlPatientService> self(this);
    manager_->getPatientInfo(toUtf8(patientId), [self, patientId](const std::vector<services::Patient>& patients) {
        deliver(self, [patientId, patients](QmlPatientService& s) {
            // An unknown patient is still answered, with empty name and number, so a listener
            // waiting for this id hears back.
            if (patients.empty()) {
                emit s.patientInfoLoaded(patientId, QString(), QString());
                return;
            }
            emit s.patientInfoLoaded(patientId, fromUtf8(patients.front().name), fromUtf8(patients.front().tcNo));
        });
    });
}

void QmlPatientService::createPatient(const QString& name, const QString& tcNo)
{
    if (!manager_) {
        emit patientCreateFailed(core::Lang::s("patients_unavailable"));
        return;
    }
    QPointer<QmlPatientService> self(this);
    // The text has two meanings: on success it is passed on with patientCreated, on failure it is
    // the message shown as the reason.
    manager_->createPatient(toUtf8(name), toUtf8(tcNo), [self](bool ok, const std::string& text) {
        deliver(self, [ok, text](QmlPatientService& s) {
            if (!ok) {
                emit s.patientCreateFailed(fromUtf8(text));
                return;
            }
            emit s.patientCreated(fromUtf8(text));
            // Asked for after the signal, so the short list on screen picks up the new patient.
            s.getRecentPatients(5);
        });
    });
}

void QmlPatientService::updatePatient(const QString& patientId, const QString& name, const QString& tcNo)
{
    if (!manager_) {
        emit patientUpdateFailed(core::Lang::s("patients_unavailable"));
        return;
    }
    QPointer<QmlPatientService> self(this);
    manager_->updatePatient(
        toUtf8(patientId), toUtf8(name), toUtf8(tcNo), [self, patientId](bool ok, const std::string& text) {
            deliver(self, [ok, patientId, text](QmlPatientService& s) {
                if (!ok) {
                    const QString reason = core::Lang::s("patient_update_failed");
                    // The backend's text is added only if there is one: "timeout" gives the
                    // translated reason followed by ": timeout", and an empty text gives the
                    // reason alone, without a dangling colon.
                    emit s.patientUpdateFailed(text.empty() ? reason : reason + QStringLiteral(": ") + fromUtf8(text));
                    return;
                }
                emit s.patientUpdated();
                // Selecting again makes patientSelected and the disease names go out anew, so
                // views that show this patient take over the changed name. The id is captured for
                // this, since the manager's answer does not repeat it.
                s.selectPatient(patientId);
                s.getRecentPatients(5);
            });
        });
}

void QmlPatientService::deletePatient(const QString& patientId)
{
    if (!manager_) {
        emit patientDeleteFailed(core::Lang::s("patients_unavailable"));
        return;
    }
    QPointer<QmlPatientService> self(this);
    // The manager's text is ignored; a failure is reported with a translated message.
    manager_->deletePatient(toUtf8(patientId), [self](bool ok, const std::string&) {
        deliver(self, [ok](QmlPatientService& s) {
            if (!ok) {
                emit s.patientDeleteFailed(core::Lang::s("patient_delete_failed"));
                return;
            }
            emit s.patientDeleted();
            s.getRecentPatients(5);
        });
    });
}

void QmlPatientService::getAvailableDiseases()
{
    // An empty list instead of an error, so a picker waiting for its entries is filled with none
    // rather than left waiting.
    if (!manager_) {
        emit availableDiseasesLoaded({});
        return;
    }
    QPointer<QmlPatientService> self(this);
    manager_->getAvailableDiseases([self](const std::vector<services::DiseaseType>& diseases) {
        deliver(self,
                [diseases](QmlPatientService& s) { emit s.availableDiseasesLoaded(diseasesToVariantList(diseases)); });
    });
}

void QmlPatientService::getPatientDiseases(const QString& patientId)
{
    if (!manager_) {
        emit patientDiseasesLoaded(patientId, {});
        return;
    }
    QPointer<QmlPatientService> self(this);
    // The id goes back with the codes so that a listener can tell answers for different patients
    // apart.
    manager_->getPatientDiseases(toUtf8(patientId), [self, patientId](const std::vector<std::string>& codes) {
        deliver(self, [patientId, codes](QmlPatientService& s) {
            emit s.patientDiseasesLoaded(patientId, codesToVariantList(codes));
        });
    });
}

void QmlPatientService::addPatientDisease(const QString& patientId, const QString& diseaseId)
{
    if (!manager_) {
        emit patientDiseaseChangeFailed(core::Lang::s("patients_unavailable"));
        return;
    }
    QPointer<QmlPatientService> self(this);
    manager_->addPatientDisease(toUtf8(patientId), toUtf8(diseaseId), [self, patientId](bool ok, const std::string&) {
        deliver(self, [ok, patientId](QmlPatientService& s) {
            if (!ok) {
                emit s.patientDiseaseChangeFailed(core::Lang::s("patient_diagnosis_change_failed"));
                return;
            }
            emit s.patientDiseaseAdded();
            // The codes are read back rather than patched locally, so the list shown is what the
            // manager holds after the change.
            s.getPatientDiseases(patientId);
        });
    });
}

void QmlPatientService::removePatientDisease(const QString& patientId, const QString& diseaseId)
{
    if (!manager_) {
        emit patientDiseaseChangeFailed(core::Lang::s("patients_unavailable"));
        return;
    }
    QPointer<QmlPatientService> self(this);
    manager_->removePatientDisease(
        toUtf8(patientId), toUtf8(diseaseId), [self, patientId](bool ok, const std::string&) {
            deliver(self, [ok, patientId](QmlPatientService& s) {
                if (!ok) {
                    emit s.patientDiseaseChangeFailed(core::Lang::s("patient_diagnosis_change_failed"));
                    return;
                }
                // The same order as for adding: first the success signal, then the fresh list for
                // this patient.
                emit s.patientDiseaseRemoved();
                s.getPatientDiseases(patientId);
            });
        });
}

void QmlPatientService::getPatientNotes(const QString& patientId)
{
    // No manager looks like a patient without notes: the signal carries the id and an empty text.
    if (!manager_) {
        emit patientNotesLoaded(patientId, QString());
        return;
    }
    QPointer<QmlPatientService> self(this);
    manager_->getPatientNotes(toUtf8(patientId), [self, patientId](const std::string& notes) {
        deliver(self,
                [patientId, notes](QmlPatientService& s) { emit s.patientNotesLoaded(patientId, fromUtf8(notes)); });
    });
}

void QmlPatientService::updatePatientNotes(const QString& patientId, const QString& notes)
{
    if (!manager_) {
        emit patientNotesUpdateFailed(core::Lang::s("patients_unavailable"));
        return;
    }
    QPointer<QmlPatientService> self(this);
    // The notes are passed on unchanged, with surrounding spaces and line breaks, unlike the
    // contact fields, which are trimmed.
    manager_->updatePatientNotes(toUtf8(patientId), toUtf8(notes), [self](bool ok, const std::string& text) {
        deliver(self, [ok, text](QmlPatientService& s) {
            if (ok)
                emit s.patientNotesUpdated();
            else
                emit s.patientNotesUpdateFailed(fromUtf8(text));
        });
    });
}

namespace {

// The contact record as the patient card's QML reads and writes it.
QVariantMap contactMap(const services::PatientContact& contact)
{
    // The keys have to match those in contactOf, or a field that was read would not be written
    // back.
    return {{QStringLiteral("dogum"), fromUtf8(contact.birthDate)},
            {QStringLiteral("cinsiyet"), fromUtf8(contact.sex)},
            {QStringLiteral("telefon"), fromUtf8(contact.phone)},
            {QStringLiteral("bolge1"), fromUtf8(contact.province)},
            {QStringLiteral("bolge2"), fromUtf8(contact.district)},
            {QStringLiteral("posta_kodu"), fromUtf8(contact.postalCode)}};
}

services::PatientContact contactOf(const QVariantMap& map)
{
    // A missing key gives an empty string, just like a blank field, so a caller has to pass the
    // whole map: one without "telefon" sends an empty phone number, not an unchanged one.
    const auto field = [&map](const char* key) { return toUtf8(map.value(QLatin1String(key)).toString().trimmed()); };
    // The values are placed by position, so their order has to follow that of
    // services::PatientContact. Swapping two would still compile, as they are all strings.
    return {field("dogum"), field("cinsiyet"), field("telefon"), field("bolge1"), field("bolge2"), field("posta_kodu")};
}

} // namespace

void QmlPatientService::getPatientContact(const QString& patientId)
{
    if (!manager_) {
        // The map built from an empty contact has the same keys as a real answer, so the card can
        // bind to them without a special case.
        emit patientContactLoaded(patientId, contactMap({}));
        return;
    }
    QPointer<QmlPatientService> self(this);
    manager_->getPatientContact(toUtf8(patientId), [self, patientId](bool, const services::PatientContact& contact) {
        deliver(self, [patientId, contact](QmlPatientService& s) {
            emit s.patientContactLoaded(patientId, contactMap(contact));
        });
    });
}

void QmlPatientService::updatePatientContact(const QString& patientId, const QVariantMap& contact)
{
    if (!manager_) {
        emit patientContactUpdateFailed(core::Lang::s("patients_unavailable"));
        return;
    }
    QPointer<QmlPatientService> self(this);
    // The map is converted before the request starts, so later edits in the form do not affect
    // what is being saved.
    manager_->updatePatientContact(toUtf8(patientId), contactOf(contact), [self](bool ok, const std::string& text) {
        deliver(self, [ok, text](QmlPatientService& s) {
            if (ok)
                emit s.patientContactUpdated();
            else
                emit s.patientContactUpdateFailed(fromUtf8(text));
        });
    });
}

} // namespace fendral::ui
