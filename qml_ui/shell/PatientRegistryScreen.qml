import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// The clinic's patients: the user's recent patients, all patients by name (at most the
// service's result cap), a search as the user types, and a new record. Choosing a patient
// takes the user back to the product choice with that patient; a row's details button opens
// the record beside the list (edit, diagnoses, notes, delete). Without a patient service
// the screen says plainly that patient records are not available and offers no form.
Item {
    id: registry

    // Loads the patient list each time the screen is shown.
    property bool active: false
    property var patients: []
    property string statusText: ""
    // The outcome of the last "add patient", shown under the form.
    property string createText: ""
    property bool createFailed: false
    property var recentPatients: []
    // True while the list shows only the first PatientService.resultLimit matches.
    property bool resultsCapped: false
    readonly property bool available: PatientService.available

    signal patientChosen(string id, string name)
    signal patientRenamed(string id, string name)
    signal patientDeleted(string id)

    function runSearch() {
        searchDelay.stop()
        if (searchField.text.trim().length > 0)
            PatientService.searchPatients(searchField.text)
        else
            PatientService.listAllPatients()
    }
    signal backRequested()

    onActiveChanged: {
        if (active) {
            statusText = available ? "" : Lang.t("patients_unavailable")
            createText = ""
            searchField.text = ""
            details.visible = false
            if (available) {
                PatientService.listAllPatients()
                PatientService.getRecentPatients(5)
            }
        }
    }

    function refreshLists() {
        runSearch()
        PatientService.getRecentPatients(5)
    }

    Connections {
        target: PatientService
        function onPatientSearchResults(list, capped) {
            registry.patients = list
            registry.resultsCapped = capped
            registry.statusText = list.length === 0 ? Lang.t("shell_patients_none") : ""
        }
        function onRecentPatientsLoaded(list) {
            // A diagnosis row per entry: keep each patient once, newest first.
            const seen = {}
            registry.recentPatients = list.filter(p => {
                if (!p.id || seen[p.id])
                    return false
                seen[p.id] = true
                return true
            })
        }
        function onPatientCreated(patientId) {
            registry.createFailed = false
            registry.createText = Lang.t("shell_patients_created").replace("%1", nameField.text.trim())
            nameField.text = ""
            idField.text = ""
            registry.refreshLists()
        }
        function onPatientCreateFailed(error) {
            registry.createFailed = true
            registry.createText = error
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: Theme.padding * 2
        spacing: Theme.spacing * 2

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Theme.spacing

            RowLayout {
                Layout.fillWidth: true

                Button {
                    objectName: "patientsBackButton"
                    text: Lang.t("shell_back")
                    onClicked: registry.backRequested()
                }
                Text {
                    text: Lang.t("shell_patients")
                    font.pixelSize: 22
                    font.weight: Font.Bold
                    color: Colors.textPrimary
                    Layout.fillWidth: true
                }
            }

            TextField {
                id: searchField
                objectName: "patientSearch"
                visible: registry.available
                placeholderText: Lang.t("shell_patients_search")
                Layout.fillWidth: true
                // Searches as the user types, once typing pauses.
                onTextChanged: searchDelay.restart()
                onAccepted: registry.runSearch()
            }
            Timer {
                id: searchDelay
                interval: 150
                onTriggered: registry.runSearch()
            }

            RowLayout {
                objectName: "recentPatients"
                visible: registry.available && registry.recentPatients.length > 0
                Layout.fillWidth: true
                spacing: Theme.spacing

                Text {
                    text: Lang.t("shell_patients_recent")
                    color: Colors.textSecondary
                }
                Repeater {
                    model: registry.recentPatients
                    delegate: Button {
                        required property var modelData
                        objectName: "recentPatient:" + modelData.name
                        text: modelData.name
                        flat: true
                        onClicked: registry.patientChosen(modelData.id, modelData.name)
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    id: patientList
                    objectName: "patientList"
                    anchors.fill: parent
                    clip: true
                    spacing: 6
                    model: registry.patients
                    // A clinic's list is longer than the window: its scroll bar stays in sight
                    // beside the rows whenever part of the list is out of view.
                    readonly property bool overflows: contentHeight > height
                    ScrollBar.vertical: ScrollBar {
                        objectName: "patientListScrollBar"
                        policy: patientList.overflows ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                    }

                    delegate: Rectangle {
                        required property var modelData

                        objectName: "patientRow:" + modelData.name
                        width: ListView.view.width - (patientList.overflows ? patientList.ScrollBar.vertical.width + 4 : 0)
                        height: 48
                        radius: Theme.radius
                        color: rowArea.containsMouse ? Colors.buttonHover : Colors.cardBackground
                        border.color: Colors.border

                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.left: parent.left
                            anchors.leftMargin: Theme.padding
                            text: modelData.name + (modelData.tcNo ? "  ·  " + modelData.tcNo : "")
                            color: Colors.textPrimary
                        }
                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: registry.patientChosen(modelData.id, modelData.name)
                        }
                        Button {
                            objectName: "patientDetailsButton:" + modelData.name
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.right: parent.right
                            anchors.rightMargin: Theme.padding
                            text: Lang.t("shell_patients_details")
                            onClicked: {
                                details.visible = true
                                details.open(modelData.id, modelData.name, modelData.tcNo || "")
                            }
                        }
                    }
                }

                Rectangle {
                    objectName: "patientStatusCard"
                    // Over the top of the list, not a row of the column: a row that only turned
                    // visible as the screen came into view was left unplaced over the header.
                    visible: registry.statusText.length > 0
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                    implicitHeight: statusLine.implicitHeight + 2 * Theme.padding
                    radius: Theme.radius
                    color: registry.available ? "transparent" : Colors.cardBackground
                    border.color: registry.available ? "transparent" : Colors.border

                    Text {
                        id: statusLine
                        objectName: "patientStatus"
                        anchors.fill: parent
                        anchors.margins: Theme.padding
                        text: registry.statusText
                        color: registry.available ? Colors.textSecondary : Colors.textPrimary
                        font.pixelSize: registry.available ? 13 : 15
                        wrapMode: Text.WordWrap
                    }
                }
            }
            Text {
                objectName: "patientResultsCapped"
                visible: registry.resultsCapped
                text: Lang.t("shell_patients_capped").replace("%1", PatientService.resultLimit)
                color: Colors.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            Text {
                visible: registry.available
                text: Lang.t("shell_patients_new")
                font.weight: Font.DemiBold
                color: Colors.textPrimary
            }
            RowLayout {
                objectName: "newPatientForm"
                visible: registry.available
                Layout.fillWidth: true
                spacing: Theme.spacing

                TextField {
                    id: nameField
                    objectName: "newPatientName"
                    placeholderText: Lang.t("shell_patients_name")
                    Layout.fillWidth: true
                }
                TextField {
                    id: idField
                    objectName: "newPatientId"
                    placeholderText: Lang.t("shell_patients_identifier")
                    maximumLength: Lang.patientIdMaxLength
                    Layout.preferredWidth: 200
                }
                Button {
                    objectName: "createPatientButton"
                    enabled: nameField.text.trim().length > 0 && Lang.isValidPatientId(idField.text)
                    text: Lang.t("shell_patients_create")
                    onClicked: {
                        registry.createFailed = false
                        registry.createText = Lang.t("shell_patients_creating")
                        PatientService.createPatient(nameField.text.trim(), Lang.normalizePatientId(idField.text))
                    }
                }
            }
            // Shown once a complete identifier, or one whose field was left, fails its check.
            Text {
                objectName: "newPatientIdInvalid"
                visible: registry.available && !Lang.isValidPatientId(idField.text)
                         && (Lang.patientIdShowInvalid(idField.text) || !idField.activeFocus)
                text: Lang.t("patient_id_invalid")
                color: Colors.fixed.red500
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Text {
                objectName: "createPatientStatus"
                visible: registry.available && registry.createText.length > 0
                text: registry.createText
                color: registry.createFailed ? Colors.fixed.red500 : Colors.textSecondary
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }

        PatientDetailPanel {
            id: details
            objectName: "patientDetailPanel"
            visible: false
            Layout.preferredWidth: 440
            Layout.fillHeight: true
            onClosed: visible = false
            onChosen: function(id, name) {
                visible = false
                registry.patientChosen(id, name)
            }
            onRenamed: function(id, name) {
                registry.refreshLists()
                registry.patientRenamed(id, name)
            }
            onDeleted: function(id) {
                visible = false
                // The outcome of an earlier "add" no longer describes the list.
                registry.createText = ""
                registry.refreshLists()
                registry.patientDeleted(id)
            }
        }
    }
}
