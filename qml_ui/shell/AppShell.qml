import QtQuick
import QtQuick.Layouts
import FendralBridge
import FendralTheme
import "../dialogs"

// The QML shell page of the main window: sign-in, the welcome screen with the product
// choice and the patient registry, with the settings dialog over them. It follows the
// bridge: a completed sign-in leads to the welcome screen, a sign-out back to sign-in; the
// settings dialog answers the settings request itself. Its standard controls follow the
// theme's palette (light or dark).
ThemedPage {
    id: shell
    objectName: "appShell"

    // "login", "welcome" or "patients".
    property string screen: QmlBridge.isAuthenticated ? "welcome" : "login"
    property string selectedPatientId: ""
    property string selectedPatientName: ""

    readonly property var screens: ["login", "welcome", "patients"]

    function showWelcome() {
        screen = QmlBridge.isAuthenticated ? "welcome" : "login"
    }

    function openProduct(name, variant) {
        QmlBridge.openWidgetWorkspace(name, selectedPatientId, variant)
    }

    Component.onCompleted: Theme.setDarkMode(SettingsService.darkMode)

    Connections {
        target: QmlBridge
        function onLoginSucceeded() {
            shell.screen = "welcome"
        }
        function onIsAuthenticatedChanged(authenticated) {
            PatientRegistry.refreshSession()
            if (!authenticated) {
                shell.selectedPatientId = ""
                shell.selectedPatientName = ""
                shell.screen = "login"
            }
        }
        function onNavigateToWelcomeRequested() {
            shell.showWelcome()
        }
    }

    Connections {
        target: SettingsService
        function onDarkModeChanged(enabled) {
            Theme.setDarkMode(enabled)
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: Math.max(0, shell.screens.indexOf(shell.screen))

        LoginScreen {
            objectName: "loginScreen"
        }
        WelcomeScreen {
            objectName: "welcomeScreen"
            patientName: shell.selectedPatientName
            onProductChosen: function(name, variant) {
                shell.openProduct(name, variant)
            }
            onPatientsRequested: shell.screen = "patients"
            onSettingsRequested: settingsDialog.open()
        }
        PatientRegistryScreen {
            objectName: "patientRegistryScreen"
            active: shell.screen === "patients"
            onPatientChosen: function(id, name) {
                shell.selectedPatientId = id
                shell.selectedPatientName = name
                shell.screen = "welcome"
            }
            onPatientRenamed: function(id, name) {
                if (id === shell.selectedPatientId)
                    shell.selectedPatientName = name
            }
            onPatientDeleted: function(id) {
                if (id === shell.selectedPatientId) {
                    shell.selectedPatientId = ""
                    shell.selectedPatientName = ""
                }
            }
            onBackRequested: shell.screen = "welcome"
        }
    }

    SettingsDialog {
        id: settingsDialog
        objectName: "settingsDialog"
        anchors.fill: parent
    }
}
