import QtQuick
import QtQuick.Window
import FendralBridge
import FendralLang
import FendralTheme

// The start-up intro: a frameless window with the product name and tagline that fades in,
// holds, fades out and then reports introFinished(). With reduced motion it only holds.
Window {
    id: intro

    signal introFinished()

    readonly property bool reduceMotion: SettingsService.reduceMotion
    property bool finished: false

    width: 720
    height: 420
    visible: true
    flags: Qt.FramelessWindowHint | Qt.Window
    color: Colors.fixed.gray900
    title: "Fendral Labs"

    function finish() {
        if (finished)
            return
        finished = true
        introFinished()
    }

    Component.onCompleted: {
        x = Screen.virtualX + (Screen.width - width) / 2
        y = Screen.virtualY + (Screen.height - height) / 2
    }

    Column {
        id: brand
        anchors.centerIn: parent
        spacing: 12
        opacity: intro.reduceMotion ? 1 : 0

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Fendral Labs"
            color: Colors.fixed.white
            font.pixelSize: 44
            font.weight: Font.Bold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Lang.t("intro_tagline")
            color: Colors.fixed.gray400
            font.pixelSize: 16
        }
    }

    SequentialAnimation {
        running: true
        NumberAnimation {
            target: brand
            property: "opacity"
            to: 1
            duration: intro.reduceMotion ? 0 : 450
        }
        PauseAnimation {
            duration: 900
        }
        NumberAnimation {
            target: brand
            property: "opacity"
            to: 0
            duration: intro.reduceMotion ? 0 : 350
        }
        ScriptAction {
            script: intro.finish()
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: intro.finish()
    }
}
