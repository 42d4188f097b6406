import QtQuick
import FendralBridge
import FendralTheme

Item {
    id: root
    width: 420
    height: card.height

    readonly property color accent: Colors.accent

    function applyTheme() {
        Colors.darkMode = SettingsService.darkMode
    }

    Component.onCompleted: applyTheme()

    Connections {
        target: SettingsService
        function onDarkModeChanged() { root.applyTheme() }
    }

    Rectangle {
        id: card
        objectName: "card"
        width: 420
        height: content.height + titleBar.height + 32
        radius: 14
        color: Colors.backgroundSecondary
        border.width: 1
        border.color: Colors.border

        Rectangle {
            id: titleBar
            width: parent.width
            height: 44
            radius: 14
            color: Colors.background

            // Square off the lower corners: only the top of the bar is rounded.
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.radius
                color: parent.color
            }

            Text {
                anchors.left: parent.left
                anchors.leftMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                text: backend ? backend.title : ""
                font.pixelSize: 13
                font.bold: true
                color: Colors.textPrimary
            }

            Rectangle {
                id: closeBox
                width: 28
                height: 28
                radius: 6
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                color: closeArea.containsMouse ? "#ef4444" : "transparent"

                Text {
                    anchors.centerIn: parent
                    text: "×"
                    font.pixelSize: 13
                    color: closeArea.containsMouse ? "#ffffff" : Colors.textSecondary
                }

                MouseArea {
                    id: closeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: backend.cancel()
                }
            }
        }

        Column {
            id: content
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 20
            spacing: 18

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 52
                height: 52
                radius: 26
                color: Qt.rgba(0.231, 0.510, 0.965, 0.15)
                border.width: 2
                border.color: root.accent

                Text {
                    anchors.centerIn: parent
                    text: "?"
                    font.pixelSize: 24
                    color: root.accent
                }
            }

            Text {
                width: parent.width
                text: backend ? backend.message : ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                lineHeight: 1.4
                color: Colors.textPrimary
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                topPadding: 4
                bottomPadding: 4

                Rectangle {
                    id: cancelButton
                    height: 38
                    width: cancelLabel.implicitWidth + 40
                    radius: 8
                    color: cancelArea.containsMouse ? Colors.background : "transparent"
                    border.width: 1
                    border.color: Colors.border

                    Text {
                        id: cancelLabel
                        anchors.centerIn: parent
                        text: backend ? backend.cancelText : ""
                        font.pixelSize: 13
                        color: Colors.textPrimary
                    }

                    MouseArea {
                        id: cancelArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: backend.cancel()
                    }
                }

                Rectangle {
                    id: confirmButton
                    height: 38
                    width: confirmLabel.implicitWidth + 40
                    radius: 8
                    color: confirmArea.containsMouse ? Qt.darker(root.accent, 1.15) : root.accent

                    Text {
                        id: confirmLabel
                        anchors.centerIn: parent
                        text: backend ? backend.confirmText : ""
                        font.pixelSize: 13
                        font.bold: true
                        color: "#ffffff"
                    }

                    MouseArea {
                        id: confirmArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: backend.confirm()
                    }
                }
            }
        }
    }
}
