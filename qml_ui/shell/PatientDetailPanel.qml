import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// One patient's record beside the registry list: name and identity number to correct,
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
        diagnosisCodes = []
        confirmingDelete = false
        showStatus("", false)
        if (catalogue.length === 0)
            PatientService.getAvailableDiseases()
        PatientService.getPatientDiseases(id)
        PatientService.getPatientNotes(id)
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
