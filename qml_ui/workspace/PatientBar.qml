import QtQuick
import FendralBridge
import FendralLang
import FendralTheme

// The patient the workspace is open for, or that none is; from the patient registry.
Rectangle {
    id: bar

    property color textColour: Colors.textPrimary
    // The registry is registered by the shell; a view shown without it names no patient.
    readonly property var patient: typeof PatientRegistry !== "undefined" ? PatientRegistry.currentPatient : null
    // A training case is nobody's: the patient chosen before is not named over it.
    readonly property bool trainingCase: typeof workspaceModel !== "undefined" && workspaceModel !== null
                                         && workspaceModel.trainingCase
    readonly property string patientName: trainingCase ? Lang.t("training_patient_name")
                                                       : patient && patient.ad ? patient.ad : ""
    // The age from the stored birth date; none for a training case or without a date.
    readonly property string patientAge: !trainingCase && patient && patient.dogum
                                         ? PatientRegistry.formatAge(String(patient.dogum)) : ""

    objectName: "workspacePatientBar"
    width: label.implicitWidth + 20
    height: 28
    radius: 8

    Text {
        id: label
        objectName: "workspacePatientName"
        anchors.centerIn: parent
        text: bar.patientName.length === 0 ? Lang.t("shell_no_patient_selected")
              : Lang.t("workspace_patient").replace("%1", bar.patientName)
                + (bar.patientAge.length > 0 ? " · " + bar.patientAge : "")
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: bar.textColour
    }
}
