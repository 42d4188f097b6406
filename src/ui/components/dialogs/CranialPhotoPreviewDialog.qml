import QtQuick
import FendralBridge
import FendralLang
import FendralTheme

Item {
    id: root
    focus: true

    function applyTheme() {
        Colors.darkMode = SettingsService.darkMode
    }

    Component.onCompleted: applyTheme()
    Keys.onEscapePressed: backend.doClose()

    Connections {
        target: SettingsService
        function onDarkModeChanged() { root.applyTheme() }
    }

    Rectangle {
        id: backdrop
        objectName: "backdrop"
        anchors.fill: parent
        color: "#000000"
        opacity: 0.78

        MouseArea {
            anchors.fill: parent
            onClicked: backend.doClose()
        }
    }

    Rectangle {
        id: card
        objectName: "card"
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.85, 900)
        height: Math.min(parent.height * 0.85, 700)
        color: Colors.cardBackground
        radius: 12
        border.width: 1
        border.color: Colors.border

        // Swallows clicks so they never reach the backdrop.
        MouseArea {
            anchors.fill: parent
        }

        Text {
            id: title
            objectName: "title"
            anchors.top: parent.top
            anchors.topMargin: 15
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: closeButton.left
            anchors.rightMargin: 10
            elide: Text.ElideRight
            text: backend ? backend.title : ""
            font.pixelSize: 14
            font.bold: true
            color: Colors.textPrimary
        }

        Rectangle {
            id: closeButton
            objectName: "closeButton"
            width: 28
            height: 28
            radius: 6
            anchors.top: parent.top
            anchors.topMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 10
            border.width: 1
            border.color: Colors.border
            color: closeArea.containsMouse ? Colors.buttonHover : "transparent"
            Behavior on color { ColorAnimation { duration: 80 } }

            Text {
                anchors.centerIn: parent
                text: "×"
                font.pixelSize: 13
                color: Colors.textPrimary
            }

            MouseArea {
                id: closeArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: backend.doClose()
            }
        }

        Image {
            id: photo
            objectName: "photo"
            anchors.top: title.bottom
            anchors.topMargin: 10
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 14
            source: "image://preview/img"
            // Every preview serves its own photo under the same address: a cached picture
            // would show the previous dialog's photo.
            cache: false
            fillMode: Image.PreserveAspectFit
            smooth: true
            antialiasing: true
        }
    }
}
