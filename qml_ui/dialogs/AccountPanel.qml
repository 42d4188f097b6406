import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// The signed-in user with a two-press sign-out, the last workspace, the user's e-mail, clinic
// and roles with, for those who manage the clinic, its administration pages on the web, and
// for platform administrators the download of client logs.
SettingsPanelRows {
    id: panel
    panelIndex: 5
    controls: ({ currentUser: userControl })

    readonly property bool admin: bridge ? bridge.platformAdmin : false
    property string logsStatus: ""
    property string logsFolder: ""
    property bool logsRunning: false
    property int logsDays: 7

    function clearLogsBlock() {
        logsStatus = ""
        logsFolder = ""
        logsRunning = false
    }

    Connections {
        target: panel.bridge
        function onPlatformAdminChanged(admin) {
            if (!admin)
                panel.clearLogsBlock()
        }
        function onClientLogsProgress(done, total) {
            panel.logsStatus = Lang.t("settings_client_logs_progress").replace("%1", done).replace("%2", total)
        }
        function onClientLogsFinished(ok, count, folder, error) {
            panel.logsRunning = false
            panel.logsFolder = ok && count > 0 ? folder : ""
            if (ok)
                panel.logsStatus = Lang.n("settings_client_logs_done", count).replace("%1", count)
            else if (error.length === 0)
                panel.logsStatus = Lang.t("settings_client_logs_cancelled")
            else
                panel.logsStatus = Lang.t("settings_client_logs_failed").replace("%1", error)
        }
    }

    Component {
        id: userControl
        RowLayout {
            id: userRow
            spacing: 8
            property bool armed: false

            Text {
                objectName: "currentUserText"
                text: panel.bridge && panel.bridge.currentUser.length > 0 ? panel.bridge.currentUser : "—"
                color: Colors.textPrimary
                font.pixelSize: 12
            }
            Button {
                objectName: "signOutButton"
                visible: panel.bridge && panel.bridge.currentUser.length > 0
                text: userRow.armed ? Lang.t("settings_reset_confirm") : Lang.t("settings_sign_out")
                hoverEnabled: true
                onClicked: {
                    if (userRow.armed) {
                        userRow.armed = false
                        disarm.stop()
                        panel.bridge.logout()
                    } else {
                        userRow.armed = true
                        disarm.restart()
                    }
                }
                onHoveredChanged: if (!hovered && userRow.armed) disarm.restart()
            }
            Timer {
                id: disarm
                interval: 5000
                onTriggered: userRow.armed = false
            }
        }
    }

    GridLayout {
        objectName: "accountClinicBlock"
        visible: PatientRegistry.userEmail.length > 0 || PatientRegistry.clinicName.length > 0
        Layout.fillWidth: true
        Layout.topMargin: 12
        columns: 2
        columnSpacing: 12
        rowSpacing: 6

        Text {
            text: Lang.t("settings_account_email")
            color: Colors.textSecondary
            font.pixelSize: 12
        }
        Text {
            objectName: "accountEmailText"
            text: PatientRegistry.userEmail.length > 0 ? PatientRegistry.userEmail : "—"
            color: Colors.textPrimary
            font.pixelSize: 12
        }
        Text {
            text: Lang.t("settings_account_clinic")
            color: Colors.textSecondary
            font.pixelSize: 12
        }
        ColumnLayout {
            spacing: 2
            Text {
                objectName: "accountClinicText"
                text: PatientRegistry.clinicName.length > 0 ? PatientRegistry.clinicName : "—"
                color: Colors.textPrimary
                font.pixelSize: 12
            }
            Text {
                objectName: "accountRolesText"
                visible: PatientRegistry.roles.length > 0
                text: Lang.t("settings_account_roles").replace("%1", PatientRegistry.roles.join(", "))
                color: Colors.textSecondary
                font.pixelSize: 11
            }
        }
        Item { width: 1; height: 1; visible: webPanelButton.visible }
        Button {
            id: webPanelButton
            objectName: "clinicWebPanelButton"
            visible: PatientRegistry.canManageClinic && PatientRegistry.webPanelUrl.length > 0
            text: Lang.t("settings_clinic_web_panel")
            onClicked: PatientRegistry.openUrl(PatientRegistry.webPanelUrl)
        }
    }

    ColumnLayout {
        objectName: "clientLogsBlock"
        visible: panel.admin
        Layout.fillWidth: true
        Layout.topMargin: 12
        spacing: 6

        Text {
            text: Lang.t("settings_client_logs")
            color: Colors.textPrimary
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        RowLayout {
            spacing: 8
            TextField {
                id: deviceFilter
                implicitWidth: 200
                placeholderText: Lang.t("settings_client_logs_filter_ph")
            }
            Repeater {
                model: [1, 7, 30]
                Button {
                    checkable: true
                    checked: panel.logsDays === modelData
                    text: modelData === 1 ? Lang.t("settings_client_logs_one_day")
                                          : Lang.n("settings_client_logs_days", modelData).replace("%1", modelData)
                    onClicked: panel.logsDays = modelData
                }
            }
        }
        RowLayout {
            spacing: 8
            Button {
                enabled: !panel.logsRunning
                text: Lang.t("settings_client_logs_download")
                onClicked: {
                    panel.logsRunning = true
                    panel.logsFolder = ""
                    panel.logsStatus = ""
                    panel.bridge.downloadClientLogs(deviceFilter.text, panel.logsDays)
                }
            }
            Button {
                objectName: "openLogViewerButton"
                text: Lang.t("settings_open_log_viewer")
                onClicked: panel.bridge.openLogViewer()
            }
            Button {
                visible: panel.logsFolder.length > 0
                text: Lang.t("settings_open_folder")
                onClicked: panel.bridge.openFolder(panel.logsFolder)
            }
        }
        Text {
            visible: text.length > 0
            text: panel.logsStatus
            color: Colors.textSecondary
            font.pixelSize: 12
        }
    }
}
