import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// E-mail and password sign-in. While a stored session is being restored it only says so.
Item {
    id: login

    property bool waiting: false
    property string errorText: ""

    function submit() {
        errorText = ""
        waiting = true
        QmlBridge.login(emailField.text.trim(), passwordField.text)
    }

    Connections {
        target: QmlBridge
        function onLoginFailed(error) {
            login.waiting = false
            login.errorText = error
        }
        function onLoginSucceeded() {
            login.waiting = false
            passwordField.text = ""
            QmlBridge.saveSettings("user/lastUser", emailField.text.trim())
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: 380
        height: content.implicitHeight + 2 * Theme.padding * 2
        radius: Theme.radius * 2
        color: Colors.cardBackground
        border.color: Colors.border

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: Theme.padding * 2
            spacing: Theme.spacing

            Text {
                text: "Fendral Labs"
                font.pixelSize: 26
                font.weight: Font.Bold
                color: Colors.textPrimary
                Layout.alignment: Qt.AlignHCenter
            }
            Text {
                text: Lang.t("shell_login_title")
                font.pixelSize: 15
                color: Colors.textSecondary
                Layout.alignment: Qt.AlignHCenter
            }

            Text {
                objectName: "sessionRestoreText"
                visible: QmlBridge.sessionRestorePending
                text: Lang.t("login_opening_saved_session")
                color: Colors.textSecondary
                Layout.alignment: Qt.AlignHCenter
            }

            TextField {
                id: emailField
                objectName: "loginEmail"
                visible: !QmlBridge.sessionRestorePending
                placeholderText: Lang.t("shell_login_email")
                text: QmlBridge.loadSettings("user/lastUser", "")
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                Layout.fillWidth: true
                onAccepted: passwordField.forceActiveFocus()
            }
            TextField {
                id: passwordField
                objectName: "loginPassword"
                visible: !QmlBridge.sessionRestorePending
                placeholderText: Lang.t("shell_login_password")
                echoMode: TextInput.Password
                Layout.fillWidth: true
                onAccepted: login.submit()
            }
            Text {
                objectName: "loginError"
                visible: login.errorText.length > 0
                text: login.errorText
                color: Colors.fixed.red500
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            Button {
                objectName: "loginButton"
                visible: !QmlBridge.sessionRestorePending
                enabled: !login.waiting
                text: login.waiting ? Lang.t("shell_login_signing_in") : Lang.t("shell_login_sign_in")
                Layout.fillWidth: true
                onClicked: login.submit()
            }
        }
    }
}
