import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// One patient's record beside the registry list: name and identity number to correct,
// birth date, sex, phone and address (province, district or municipality, postal code),
// diagnoses from the clinic's catalogue, free notes, and deleting the record after a
// confirmation that names the patient. Every change goes to the patient service and the
// panel shows its outcome; nothing is changed locally before the service confirms it.
Rectangle {
    id: panel

    property string patientId: ""
    property string patientName: ""
    // Catalogue entries {id, name}, loaded once per panel.
    property var catalogue: []
    property var diagnosisCodes: []
    property string statusText: ""
    property bool statusFailed: false
    property bool confirmingDelete: false
    // What the fiscal code last suggested; a field still holding it follows a corrected code.
    property string suggestedBirth: ""
    property string suggestedSex: ""
    readonly property string region: Lang.regionCode
    readonly property var sexCodes: ["", "K", "E"]

    signal closed()
    signal chosen(string id, string name)
    signal renamed(string id, string name)
    signal deleted(string id)

    color: Colors.cardBackground
    border.color: Colors.border
    radius: Theme.radius

    function open(id, name, tcNo) {
        patientId = id
        patientName = name
        nameEdit.text = name
        idEdit.text = tcNo
        notesEdit.text = ""
        showContact({})
        diagnosisCodes = []
        confirmingDelete = false
        showStatus("", false)
        if (catalogue.length === 0)
            PatientService.getAvailableDiseases()
        PatientService.getPatientDiseases(id)
        PatientService.getPatientNotes(id)
        PatientService.getPatientContact(id)
    }

    // The province and district chosen or stored; the pickers show them when their list (the
    // regional table of the UI language) holds them, and a name the list lacks is kept.
    property string provinceName: ""
    property string districtName: ""
    // The user changed the contact fields since they were loaded: a late answer of the
    // service does not overwrite them.
    property bool contactEdited: false

    function showContact(contact) {
        birthEdit.text = contact.dogum || ""
        sexChoice.currentIndex = Math.max(0, sexCodes.indexOf(contact.cinsiyet || ""))
        phoneEdit.text = contact.telefon || ""
        provinceName = contact.bolge1 || ""
        districtName = contact.bolge2 || ""
        provinceChoice.choose(provinceName)
        districtChoice.choose(districtName)
        postalEdit.text = contact.posta_kodu || ""
        suggestedBirth = ""
        suggestedSex = ""
        contactEdited = false
    }

    function contactRecord() {
        return {
            "dogum": birthEdit.text.trim(),
            "cinsiyet": sexCodes[Math.max(0, sexChoice.currentIndex)],
            "telefon": phoneEdit.text.trim(),
            "bolge1": provinceChoice.value(),
            "bolge2": districtChoice.value(),
            "posta_kodu": postalEdit.text.trim()
        }
    }

    // A valid Italian fiscal code fills the birth date and sex when they are empty or still
    // hold the previous suggestion; true when the code was decoded.
    function suggestFromFiscalCode(code) {
        if (Lang.patientIdKind !== "cf")
            return false
        const decoded = PatientRegistry.decodeCodiceFiscale(code)
        if (!decoded.dogum)
            return false
        if (birthEdit.text.length === 0 || birthEdit.text === suggestedBirth)
            birthEdit.text = decoded.dogum
        const sexIndex = sexCodes.indexOf(decoded.cinsiyet)
        if (sexChoice.currentIndex <= 0 || sexCodes[sexChoice.currentIndex] === suggestedSex)
            sexChoice.currentIndex = sexIndex
        suggestedBirth = decoded.dogum
        suggestedSex = decoded.cinsiyet
        return true
    }

    // Empty, or an ISO date that is not in the future.
    function birthDateValid(text) {
        return text.length === 0 || (/^[0-9]{4}-[0-9]{2}-[0-9]{2}$/.test(text) && PatientRegistry.formatAge(text) !== "")
    }

    function showStatus(text, failed) {
        statusText = text
        statusFailed = failed
    }

    function diagnosisName(code) {
        for (let i = 0; i < catalogue.length; ++i) {
            if (catalogue[i].id === code)
                return catalogue[i].name
        }
        return code
    }

    // Catalogue entries the patient does not have yet, for the add list.
    function addableDiagnoses() {
        return catalogue.filter(entry => diagnosisCodes.indexOf(entry.id) < 0)
    }

    Connections {
        target: PatientService
        enabled: panel.patientId.length > 0
        function onAvailableDiseasesLoaded(list) {
            panel.catalogue = list
        }
        function onPatientDiseasesLoaded(id, codes) {
            if (id === panel.patientId)
                panel.diagnosisCodes = codes
        }
        function onPatientNotesLoaded(id, notes) {
            if (id === panel.patientId)
                notesEdit.text = notes
        }
        function onPatientUpdated() {
            panel.patientName = nameEdit.text.trim()
            panel.showStatus(Lang.t("patient_detail_saved"), false)
            panel.renamed(panel.patientId, panel.patientName)
        }
        function onPatientUpdateFailed(error) {
            panel.showStatus(error, true)
        }
        function onPatientDiseaseAdded() {
            panel.showStatus(Lang.t("patient_detail_diagnosis_added"), false)
        }
        function onPatientDiseaseRemoved() {
            panel.showStatus(Lang.t("patient_detail_diagnosis_removed"), false)
        }
        function onPatientDiseaseChangeFailed(error) {
            panel.showStatus(error, true)
            PatientService.getPatientDiseases(panel.patientId)
        }
        function onPatientContactLoaded(id, contact) {
            if (id === panel.patientId && !panel.contactEdited) {
                panel.showContact(contact)
                panel.suggestFromFiscalCode(idEdit.text)
            }
        }
        function onPatientContactUpdated() {
            panel.contactEdited = false
            panel.showStatus(Lang.t("patient_contact_saved"), false)
        }
        function onPatientContactUpdateFailed(error) {
            panel.showStatus(error, true)
        }
        function onPatientNotesUpdated() {
            panel.showStatus(Lang.t("patient_detail_notes_saved"), false)
        }
        function onPatientNotesUpdateFailed(error) {
            panel.showStatus(error, true)
        }
        function onPatientDeleted() {
            const id = panel.patientId
            panel.patientId = ""
            panel.deleted(id)
        }
        function onPatientDeleteFailed(error) {
            panel.confirmingDelete = false
            panel.showStatus(error, true)
        }
    }

    ScrollView {
        id: detailScroll
        objectName: "patientDetailScroll"
        anchors.fill: parent
        anchors.margins: Theme.padding
        contentWidth: availableWidth
        clip: true
        // The record's lower buttons (Delete) out of view keep the scroll bar in sight.
        ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

        ColumnLayout {
            width: parent.width
            spacing: Theme.spacing

            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "patientDetailTitle"
                    text: panel.patientName
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: Colors.textPrimary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "closePatientDetails"
                    text: Lang.t("common_close")
                    onClicked: panel.closed()
                }
            }

            Button {
                objectName: "choosePatientButton"
                text: Lang.t("patient_detail_choose")
                highlighted: true
                Layout.fillWidth: true
                onClicked: panel.chosen(panel.patientId, panel.patientName)
            }

            Text {
                text: Lang.t("patient_detail_record")
                font.weight: Font.DemiBold
                color: Colors.textPrimary
            }
            TextField {
                id: nameEdit
                objectName: "editPatientName"
                placeholderText: Lang.t("shell_patients_name")
                Layout.fillWidth: true
            }
            TextField {
                id: idEdit
                objectName: "editPatientId"
                placeholderText: Lang.t("shell_patients_identifier")
                maximumLength: Lang.patientIdMaxLength
                Layout.fillWidth: true
                onTextEdited: {
                    if (panel.suggestFromFiscalCode(text))
                        panel.contactEdited = true
                }
            }
            Text {
                objectName: "editPatientIdInvalid"
                visible: !Lang.isValidPatientId(idEdit.text)
                         && (Lang.patientIdShowInvalid(idEdit.text) || !idEdit.activeFocus)
                text: Lang.t("patient_id_invalid")
                color: Colors.fixed.red500
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Button {
                objectName: "savePatientButton"
                text: Lang.t("common_save")
                enabled: nameEdit.text.trim().length > 0 && Lang.isValidPatientId(idEdit.text)
                onClicked: PatientService.updatePatient(panel.patientId, nameEdit.text.trim(),
                                                        Lang.normalizePatientId(idEdit.text))
            }

            Text {
                text: Lang.t("patient_contact_title")
                font.weight: Font.DemiBold
                color: Colors.textPrimary
            }
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: birthEdit
                    objectName: "contactBirthDate"
                    onTextEdited: panel.contactEdited = true
                    placeholderText: Lang.t("patient_contact_birth_placeholder")
                    maximumLength: 10
                    Layout.fillWidth: true
                }
                ComboBox {
                    id: sexChoice
                    objectName: "contactSex"
                    onActivated: panel.contactEdited = true
                    model: [Lang.t("patient_contact_sex"), Lang.t("patient_contact_sex_female"),
                            Lang.t("patient_contact_sex_male")]
                    Layout.preferredWidth: 120
                    delegate: ItemDelegate {
                        required property int index
                        required property string modelData
                        objectName: "sexOption:" + panel.sexCodes[index]
                        width: ListView.view ? ListView.view.width : implicitWidth
                        text: modelData
                    }
                }
            }
            Text {
                objectName: "contactAge"
                readonly property bool valid: panel.birthDateValid(birthEdit.text)
                visible: birthEdit.text.length > 0
                text: valid ? Lang.t("patient_contact_age").replace("%1", PatientRegistry.formatAge(birthEdit.text))
                            : Lang.t("patient_contact_birth_invalid")
                color: valid ? Colors.textSecondary : Colors.fixed.red500
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: phoneEdit
                    objectName: "contactPhone"
                    onTextEdited: panel.contactEdited = true
                    placeholderText: Lang.t("patient_contact_phone")
                    inputMethodHints: Qt.ImhDialableCharactersOnly
                    Layout.fillWidth: true
                    onEditingFinished: text = PatientRegistry.normalizePhone(text, Lang.phonePrefix)
                }
                TextField {
                    id: postalEdit
                    objectName: "contactPostalCode"
                    onTextEdited: panel.contactEdited = true
                    placeholderText: Lang.t("patient_contact_postal_code")
                    maximumLength: 10
                    Layout.preferredWidth: 120
                }
            }
            // The pickers list the regional table of the UI language; without one they take
            // free text.
            RowLayout {
                Layout.fillWidth: true
                ComboBox {
                    id: provinceChoice
                    Binding {
                        target: provinceChoice.contentItem
                        property: "placeholderText"
                        value: Lang.t("patient_contact_province")
                        when: provinceChoice.editable
                    }
                    objectName: "contactProvince"
                    model: PatientRegistry.bolge1Listesi(panel.region)
                    editable: panel.region.length === 0
                    displayText: currentIndex >= 0 || editable ? currentText
                                 : (panel.provinceName.length > 0 ? panel.provinceName : Lang.t("patient_contact_province"))
                    Layout.fillWidth: true
                    function choose(name) {
                        currentIndex = indexOfValue(name)
                        if (editable)
                            editText = name
                    }
                    function value() {
                        return (editable ? editText : panel.provinceName).trim()
                    }
                    onModelChanged: choose(panel.provinceName)
                    onEditTextChanged: if (editable && activeFocus) panel.contactEdited = true
                    delegate: ItemDelegate {
                        required property string modelData
                        objectName: "provinceOption:" + modelData
                        width: ListView.view ? ListView.view.width : implicitWidth
                        text: modelData
                    }
                    onActivated: {
                        panel.contactEdited = true
                        panel.provinceName = currentText
                        panel.districtName = ""
                        districtChoice.currentIndex = -1
                        postalEdit.text = ""
                    }
                }
                ComboBox {
                    id: districtChoice
                    Binding {
                        target: districtChoice.contentItem
                        property: "placeholderText"
                        value: Lang.t("patient_contact_district")
                        when: districtChoice.editable
                    }
                    objectName: "contactDistrict"
                    model: PatientRegistry.bolge2Listesi(panel.region, panel.provinceName)
                    editable: panel.region.length === 0
                    displayText: currentIndex >= 0 || editable ? currentText
                                 : (panel.districtName.length > 0 ? panel.districtName : Lang.t("patient_contact_district"))
                    Layout.fillWidth: true
                    function choose(name) {
                        currentIndex = indexOfValue(name)
                        if (editable)
                            editText = name
                    }
                    function value() {
                        return (editable ? editText : panel.districtName).trim()
                    }
                    onModelChanged: choose(panel.districtName)
                    onEditTextChanged: if (editable && activeFocus) panel.contactEdited = true
                    delegate: ItemDelegate {
                        required property string modelData
                        objectName: "districtOption:" + modelData
                        width: ListView.view ? ListView.view.width : implicitWidth
                        text: modelData
                    }
                    onActivated: {
                        panel.contactEdited = true
                        panel.districtName = currentText
                        const code = PatientRegistry.postaKodu(panel.region, panel.provinceName, currentText)
                        if (code.length > 0)
                            postalEdit.text = code
                    }
                }
            }
            Button {
                objectName: "saveContactButton"
                text: Lang.t("patient_contact_save")
                enabled: panel.birthDateValid(birthEdit.text.trim())
                onClicked: {
                    phoneEdit.text = PatientRegistry.normalizePhone(phoneEdit.text, Lang.phonePrefix)
                    PatientService.updatePatientContact(panel.patientId, panel.contactRecord())
                }
            }

            Text {
                text: Lang.t("patient_detail_diagnoses")
                font.weight: Font.DemiBold
                color: Colors.textPrimary
            }
            Text {
                visible: panel.diagnosisCodes.length === 0
                text: Lang.t("no_disease_parens")
                color: Colors.textSecondary
            }
            Repeater {
                model: panel.diagnosisCodes
                delegate: RowLayout {
                    required property var modelData
                    objectName: "diagnosisRow:" + modelData
                    Layout.fillWidth: true
                    Text {
                        text: panel.diagnosisName(modelData)
                        color: Colors.textPrimary
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Button {
                        objectName: "removeDiagnosis:" + modelData
                        text: Lang.t("patient_detail_remove")
                        onClicked: PatientService.removePatientDisease(panel.patientId, modelData)
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                ComboBox {
                    id: diagnosisChoice
                    objectName: "diagnosisChoice"
                    model: panel.addableDiagnoses()
                    textRole: "name"
                    valueRole: "id"
                    Layout.fillWidth: true
                    delegate: ItemDelegate {
                        required property var modelData
                        required property int index
                        objectName: "diagnosisOption:" + modelData.id
                        width: ListView.view ? ListView.view.width : implicitWidth
                        text: modelData.name
                        highlighted: diagnosisChoice.highlightedIndex === index
                    }
                }
                Button {
                    objectName: "addDiagnosisButton"
                    text: Lang.t("shell_patients_create")
                    enabled: diagnosisChoice.currentIndex >= 0
                    onClicked: PatientService.addPatientDisease(panel.patientId, diagnosisChoice.currentValue)
                }
            }

            Text {
                text: Lang.t("patient_detail_notes")
                font.weight: Font.DemiBold
                color: Colors.textPrimary
            }
            TextArea {
                id: notesEdit
                objectName: "patientNotes"
                wrapMode: TextEdit.Wrap
                Layout.fillWidth: true
                Layout.preferredHeight: 110
                background: Rectangle {
                    color: Colors.controlBackground
                    border.color: Colors.border
                    radius: Theme.radius
                }
            }
            Button {
                objectName: "saveNotesButton"
                text: Lang.t("patient_detail_save_notes")
                onClicked: PatientService.updatePatientNotes(panel.patientId, notesEdit.text)
            }

            Text {
                objectName: "patientDetailStatus"
                visible: panel.statusText.length > 0
                text: panel.statusText
                color: panel.statusFailed ? Colors.fixed.red500 : Colors.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            Button {
                objectName: "deletePatientButton"
                visible: !panel.confirmingDelete
                text: Lang.t("patient_detail_delete")
                onClicked: panel.confirmingDelete = true
            }
            Rectangle {
                objectName: "deleteConfirmation"
                visible: panel.confirmingDelete
                Layout.fillWidth: true
                implicitHeight: confirmColumn.implicitHeight + 2 * Theme.padding
                radius: Theme.radius
                color: Colors.fixed.red50
                border.color: Colors.fixed.red500

                ColumnLayout {
                    id: confirmColumn
                    anchors.fill: parent
                    anchors.margins: Theme.padding
                    Text {
                        text: Lang.t("patient_detail_delete_confirm").replace("%1", panel.patientName)
                        color: Colors.fixed.gray800
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        Button {
                            objectName: "confirmDeleteButton"
                            text: Lang.t("patient_detail_delete")
                            onClicked: PatientService.deletePatient(panel.patientId)
                        }
                        Button {
                            objectName: "cancelDeleteButton"
                            text: Lang.t("common_cancel")
                            onClicked: panel.confirmingDelete = false
                        }
                    }
                }
            }
        }
    }
}
