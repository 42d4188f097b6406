import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// Update check on launch, an explicit check with its outcome, repair of the installation
// and re-enabling the guided tours.
SettingsPanelRows {
    id: panel
    panelIndex: 6
    controls: ({ checkNow: checkControl, repairInstall: repairControl, resetTours: toursControl })

    property bool checking: false
    property string checkResult: ""
    property bool toursReset: false

    readonly property var reasonKeys: ({
        upToDate: "settings_update_up_to_date",
        network: "settings_update_network",
        noData: "settings_update_no_data",
        noRelease: "settings_update_no_release",
        noArtifact: "settings_update_no_artifact",
        unverified: "settings_update_unverified",
        disabled: "settings_update_disabled",
        unavailable: "settings_update_unavailable"
    })

    function startCheck() {
        checking = true
        checkResult = Lang.t("settings_update_checking")
        watchdog.restart()
        UpdateService.checkForUpdateNow()
    }

    Connections {
        target: UpdateService
        function onUpdateCheckFinished(hasUpdate, reason) {
            if (!panel.checking)
                return
            panel.checking = false
            watchdog.stop()
            if (hasUpdate) {
                var version = UpdateService.latestVersion
                panel.checkResult = Lang.t("settings_update_ready") + (version.length > 0 ? ": " + version : "")
            } else {
                panel.checkResult = Lang.t(panel.reasonKeys[reason] || "settings_update_no_data")
            }
        }
    }

    Timer {
        id: watchdog
        interval: 30000
        onTriggered: {
            panel.checking = false
            panel.checkResult = Lang.t("settings_update_timeout")
        }
    }

    Component {
        id: checkControl
        RowLayout {
            spacing: 8
            Text {
                objectName: "updateCheckResult"
                visible: text.length > 0
                text: panel.checkResult
                color: Colors.textSecondary
                font.pixelSize: 12
            }
            Button {
                enabled: !panel.checking
                text: Lang.t("settings_check_now")
                onClicked: panel.startCheck()
            }
        }
    }

    Component {
        id: repairControl
        Button {
            text: Lang.t("settings_repair_install")
            onClicked: UpdateService.startUpdate(true)
        }
    }

    Component {
        id: toursControl
        RowLayout {
            spacing: 8
            Text {
                visible: panel.toursReset
                text: Lang.t("settings_tours_done")
                color: Colors.textSecondary
                font.pixelSize: 12
            }
            Button {
                text: Lang.t("settings_reset")
                onClicked: {
                    panel.bridge.resetGuidedTours()
                    panel.toursReset = true
                }
            }
        }
    }
}
