#include "PatientTables.h"

#include "BackendDatabase.h"
#include "ClinicScope.h"
#include "RestTables.h"

#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace fendral::localbackend {

namespace {

using Status = QHttpServerResponse::StatusCode;

const QString kMemberClinics = QStringLiteral("SELECT tenant_id FROM ops_uyelikler WHERE user_id = :uid AND aktif = 1");

QString patientReadRule()
{
    return QStringLiteral("tenant_id IN (%1)").arg(kMemberClinics);
}

// The diagnosis catalogue of a new backend: code and display name.
const std::pair<const char*, const char*> kDiseaseCatalogue[] = {
    {"plagiocephaly", "Positional plagiocephaly"},
    {"brachycephaly", "Brachycephaly"},
    {"scaphocephaly", "Scaphocephaly"},
    {"craniosynostosis", "Craniosynostosis (after surgery)"},
    {"torticollis", "Congenital muscular torticollis"},
    {"scoliosis_idiopathic", "Idiopathic scoliosis"},
    {"scoliosis_neuromuscular", "Neuromuscular scoliosis"},
    {"kyphosis", "Kyphosis"},
    {"cerebral_palsy", "Cerebral palsy"},
    {"drop_foot", "Drop foot"},
    {"clubfoot", "Clubfoot (talipes equinovarus)"},
    {"flat_foot", "Flexible flat foot"},
    {"diabetic_foot", "Diabetic foot"},
    {"spina_bifida", "Spina bifida"},
    {"stroke", "Stroke (hemiparesis)"},
    {"amputation_lower", "Lower limb amputation"},
    {"amputation_upper", "Upper limb amputation"},
    {"hand_injury", "Hand or wrist injury"},
    {"arthritis", "Rheumatoid arthritis"},
    {"leg_length", "Leg length discrepancy"},
};

QHttpServerResponse refused(const QString& message)
{
    return errorResponse(Status::Forbidden, QStringLiteral("42501"), message);
}

// The owning doctor is the caller; a body may only repeat that.
bool takeDoctor(const AccessClaims& caller, const QJsonObject& body, QVariantMap& row, QHttpServerResponse* refusal)
{
    const QJsonValue doctor = body.value(QStringLiteral("doctor_id"));
    if (!doctor.isUndefined() && doctor.toString() != caller.userId) {
        *refusal = refused(QStringLiteral("a row can only be created for the signed-in user"));
        return false;
    }
    const QString now = BackendDatabase::timestampNow();
    row.insert(QStringLiteral("id"), newRowId());
    row.insert(QStringLiteral("doctor_id"), caller.userId);
    row.insert(QStringLiteral("created_at"), now);
    row.insert(QStringLiteral("updated_at"), now);
    return true;
}

// The patient card's contact columns, added after the first release.
const QStringList kContactColumns{QStringLiteral("birth_date"), QStringLiteral("sex"),
                                  QStringLiteral("phone"),      QStringLiteral("province"),
                                  QStringLiteral("district"),   QStringLiteral("postal_code")};

} // namespace

PatientTables::PatientTables(BackendDatabase& database)
    : database_(database)
{ }

QStringList PatientTables::schema()
{
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS disease_types ("
                       " code TEXT PRIMARY KEY,"
                       " display_name TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS patients ("
                       " id TEXT PRIMARY KEY,"
                       " tenant_id TEXT NOT NULL REFERENCES ops_tenants(id) ON DELETE CASCADE,"
                       " name TEXT NOT NULL,"
                       " tc_no TEXT NOT NULL DEFAULT '',"
                       " doctor_id TEXT NOT NULL DEFAULT '',"
                       " disease_type TEXT NOT NULL DEFAULT '',"
                       " notes TEXT,"
                       " birth_date TEXT NOT NULL DEFAULT '',"
                       " sex TEXT NOT NULL DEFAULT '',"
                       " phone TEXT NOT NULL DEFAULT '',"
                       " province TEXT NOT NULL DEFAULT '',"
                       " district TEXT NOT NULL DEFAULT '',"
                       " postal_code TEXT NOT NULL DEFAULT '',"
                       " clinical TEXT,"
                       " created_at TEXT NOT NULL,"
                       " updated_at TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS patients_by_clinic_name ON patients (tenant_id, name)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS patient_diseases ("
                       " id TEXT PRIMARY KEY,"
                       " patient_id TEXT NOT NULL REFERENCES patients(id) ON DELETE CASCADE,"
                       " disease_code TEXT NOT NULL REFERENCES disease_types(code),"
                       " doctor_id TEXT NOT NULL DEFAULT '',"
                       " created_at TEXT NOT NULL,"
                       " updated_at TEXT NOT NULL,"
                       " UNIQUE (patient_id, disease_code))"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS patient_diseases_by_doctor ON patient_diseases"
                       " (doctor_id, updated_at)"),
    };
}

bool PatientTables::migrate(BackendDatabase& database, QString* error)
{
    for (const QString& column : kContactColumns) {
        if (database.hasColumn(QStringLiteral("patients"), column)) {
            continue;
        }
        const QSqlQuery add =
            database.run(QStringLiteral("ALTER TABLE patients ADD COLUMN %1 TEXT NOT NULL DEFAULT ''").arg(column));
        if (add.lastError().isValid()) {
            *error = add.lastError().text();
            return false;
        }
    }
    if (!database.hasColumn(QStringLiteral("patients"), QStringLiteral("clinical"))) {
        const QSqlQuery add = database.run(QStringLiteral("ALTER TABLE patients ADD COLUMN clinical TEXT"));
        if (add.lastError().isValid()) {
            *error = add.lastError().text();
            return false;
        }
    }
    return true;
}

bool PatientTables::seedDiseaseTypes(QString* error)
{
    for (const auto& [code, name] : kDiseaseCatalogue) {
        const QSqlQuery insert = database_.run(
            QStringLiteral("INSERT OR IGNORE INTO disease_types (code, display_name) VALUES (:code, :name)"),
            {{QStringLiteral("code"), QString::fromUtf8(code)}, {QStringLiteral("name"), QString::fromUtf8(name)}});
        if (insert.lastError().isValid()) {
            *error = insert.lastError().text();
            return false;
        }
    }
    return true;
}

bool PatientTables::patientDetail(const AccessClaims& caller, const QJsonObject& body, QJsonObject* detail,
                                  QHttpServerResponse* refusal) const
{
    const QString patientId = body.value(QStringLiteral("p_hasta")).toString();
    const QJsonValue askedClinic = body.value(QStringLiteral("p_tenant"));
    if (patientId.isEmpty() || (!askedClinic.isUndefined() && !askedClinic.isString())) {
        *refusal = errorResponse(Status::BadRequest, QStringLiteral("22023"),
                                 QStringLiteral("p_hasta (text) is required; p_tenant is text"));
        return false;
    }
    const QString clinic = askedClinic.toString();
    if (!clinic.isEmpty()) {
        QSqlQuery member = database_.run(QStringLiteral("SELECT 1 FROM ops_uyelikler WHERE user_id = :uid AND "
                                                        "tenant_id = :tenant AND aktif = 1"),
                                         {{QStringLiteral("uid"), caller.userId}, {QStringLiteral("tenant"), clinic}});
        if (!member.next()) {
            *refusal = refused(QStringLiteral("not a member of that clinic"));
            return false;
        }
    }
    QSqlQuery patient =
        database_.run(QStringLiteral("SELECT p.id, p.name, p.tc_no, p.notes, p.doctor_id, u.email, p.birth_date, p.sex "
                                     "FROM patients p "
                                     "LEFT JOIN auth_users u ON u.id = p.doctor_id "
                                     "WHERE p.id = :patient AND (:anyTenant = 1 OR p.tenant_id = :tenant) AND p.") +
                          patientReadRule(),
                      {{QStringLiteral("patient"), patientId},
                       {QStringLiteral("anyTenant"), clinic.isEmpty() ? 1 : 0},
                       {QStringLiteral("tenant"), clinic},
                       {QStringLiteral("uid"), caller.userId}});
    if (!patient.next()) {
        *refusal = errorResponse(Status::NotFound, QStringLiteral("P0002"), QStringLiteral("no such patient"));
        return false;
    }
    QJsonArray diagnoses;
    QSqlQuery codes = database_.run(QStringLiteral("SELECT d.disease_code, t.display_name FROM patient_diseases d "
                                                   "JOIN disease_types t ON t.code = d.disease_code "
                                                   "WHERE d.patient_id = :patient ORDER BY d.created_at, d.id"),
                                    {{QStringLiteral("patient"), patientId}});
    while (codes.next()) {
        diagnoses.append(QJsonObject{{QStringLiteral("kod"), codes.value(0).toString()},
                                     {QStringLiteral("ad"), codes.value(1).toString()}});
    }
    *detail = QJsonObject{
        {QStringLiteral("hasta"), QJsonObject{{QStringLiteral("id"), patient.value(0).toString()},
                                              {QStringLiteral("ad"), patient.value(1).toString()},
                                              {QStringLiteral("tc_no"), patient.value(2).toString()},
                                              {QStringLiteral("notlar"), patient.value(3).toString()},
                                              {QStringLiteral("dogum"), patient.value(6).toString()},
                                              {QStringLiteral("cinsiyet"), patient.value(7).toString()}}},
        {QStringLiteral("sorumlu_doktor"), QJsonObject{{QStringLiteral("id"), patient.value(4).toString()},
                                                       {QStringLiteral("e_posta"), patient.value(5).toString()}}},
        {QStringLiteral("tanilar"), diagnoses},
        {QStringLiteral("hekimler"), QJsonArray()},
        {QStringLiteral("eksik"), QJsonArray()},
    };
    return true;
}

void PatientTables::addRoutes(ApiRouter& router, RestTables& tables)
{
    router.add(QHttpServerRequest::Method::Post, QStringLiteral("/rest/v1/rpc/ops_hasta_detay_v1"),
               Access::SignedInUser, [this](const ApiRequest& request) {
                   QJsonObject body;
                   QHttpServerResponse problem(Status::BadRequest);
                   if (!jsonObjectBody(request, &body, &problem)) {
                       return problem;
                   }
                   QJsonObject detail;
                   if (!patientDetail(request.user, body, &detail, &problem)) {
                       return problem;
                   }
                   return QHttpServerResponse(detail, Status::Ok);
               });

    tables.addTable(
        router, RestTableDefinition{
                    QStringLiteral("disease_types"),
                    {{QStringLiteral("code"), ColumnType::Text}, {QStringLiteral("display_name"), ColumnType::Text}},
                    {},
                    QStringLiteral("TRUE"),
                    std::nullopt,
                });

    BackendDatabase* database = &database_;
    RestWriteRules patientWrites;
    patientWrites.writableColumns =
        QStringList{QStringLiteral("name"), QStringLiteral("tc_no"), QStringLiteral("notes"),
                    QStringLiteral("disease_type"), QStringLiteral("clinical")} +
        kContactColumns;
    patientWrites.checkedColumns = {QStringLiteral("tenant_id"), QStringLiteral("doctor_id")};
    patientWrites.touchedOnUpdate = QStringLiteral("updated_at");
    patientWrites.completeInsert = [database](const AccessClaims& caller, const QJsonObject& body, QVariantMap& row,
                                              QHttpServerResponse* refusal) {
        if (row.value(QStringLiteral("name")).toString().trimmed().isEmpty()) {
            *refusal = errorResponse(Status::BadRequest, QStringLiteral("23502"), QStringLiteral("a name is required"));
            return false;
        }
        // A body may name any clinic of the caller's; without one the patient joins the clinic
        // the caller acts for, as the desktop, which sends none, shows it.
        const QJsonValue asked = body.value(QStringLiteral("tenant_id"));
        QString clinic;
        if (!asked.isUndefined()) {
            clinic = asked.toString();
            QSqlQuery member =
                database->run(kMemberClinics + QStringLiteral(" AND tenant_id = :tenant"),
                              {{QStringLiteral("uid"), caller.userId}, {QStringLiteral("tenant"), clinic}});
            if (!member.next()) {
                *refusal = refused(QStringLiteral("not a member of that clinic"));
                return false;
            }
        } else {
            clinic = activeClinicOf(*database, caller.userId);
            if (clinic.isEmpty()) {
                *refusal = refused(QStringLiteral("not a member of any clinic"));
                return false;
            }
        }
        row.insert(QStringLiteral("tenant_id"), clinic);
        return takeDoctor(caller, body, row, refusal);
    };
    tables.addTable(router, RestTableDefinition{
                                QStringLiteral("patients"),
                                {{QStringLiteral("id"), ColumnType::Text},
                                 {QStringLiteral("tenant_id"), ColumnType::Text},
                                 {QStringLiteral("name"), ColumnType::Text},
                                 {QStringLiteral("tc_no"), ColumnType::Text},
                                 {QStringLiteral("doctor_id"), ColumnType::Text},
                                 {QStringLiteral("disease_type"), ColumnType::Text},
                                 {QStringLiteral("notes"), ColumnType::Text},
                                 {QStringLiteral("birth_date"), ColumnType::Text},
                                 {QStringLiteral("sex"), ColumnType::Text},
                                 {QStringLiteral("phone"), ColumnType::Text},
                                 {QStringLiteral("province"), ColumnType::Text},
                                 {QStringLiteral("district"), ColumnType::Text},
                                 {QStringLiteral("postal_code"), ColumnType::Text},
                                 {QStringLiteral("clinical"), ColumnType::Text},
                                 {QStringLiteral("created_at"), ColumnType::Text},
                                 {QStringLiteral("updated_at"), ColumnType::Text}},
                                {},
                                patientReadRule(),
                                patientWrites,
                            });

    RestWriteRules diagnosisWrites;
    diagnosisWrites.insertOnlyColumns = {QStringLiteral("patient_id"), QStringLiteral("disease_code")};
    diagnosisWrites.checkedColumns = {QStringLiteral("doctor_id")};
    diagnosisWrites.touchedOnUpdate = QStringLiteral("updated_at");
    diagnosisWrites.completeInsert = [database](const AccessClaims& caller, const QJsonObject& body, QVariantMap& row,
                                                QHttpServerResponse* refusal) {
        QSqlQuery patient =
            database->run(QStringLiteral("SELECT 1 FROM patients WHERE id = :patient AND ") + patientReadRule(),
                          {{QStringLiteral("patient"), row.value(QStringLiteral("patient_id"))},
                           {QStringLiteral("uid"), caller.userId}});
        if (!patient.next()) {
            *refusal = refused(QStringLiteral("no such patient in the caller's clinics"));
            return false;
        }
        return takeDoctor(caller, body, row, refusal);
    };
    tables.addTable(router,
                    RestTableDefinition{
                        QStringLiteral("patient_diseases"),
                        {{QStringLiteral("id"), ColumnType::Text},
                         {QStringLiteral("patient_id"), ColumnType::Text},
                         {QStringLiteral("disease_code"), ColumnType::Text},
                         {QStringLiteral("doctor_id"), ColumnType::Text},
                         {QStringLiteral("created_at"), ColumnType::Text},
                         {QStringLiteral("updated_at"), ColumnType::Text}},
                        {{QStringLiteral("patients"), QStringLiteral("patient_id"), QStringLiteral("id")},
                         {QStringLiteral("disease_types"), QStringLiteral("disease_code"), QStringLiteral("code")}},
                        QStringLiteral("patient_id IN (SELECT id FROM patients WHERE %1)").arg(patientReadRule()),
                        diagnosisWrites,
                    });
}

} // namespace fendral::localbackend
