import QtQuick
import FendralBridge
import FendralLang
import FendralTheme

Item {
    id: root
    width: 400
    height: card.height

    readonly property string kind: (typeof backend !== "undefined" && backend) ? backend.type : "warning"
    readonly property color accent: kind === "error" ? "#ef4444" : (kind === "info" ? Colors.accent : "#f59e0b")
    readonly property string iconText: kind === "error" ? "×" : (kind === "info" ? "i" : "!")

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
        width: 400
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
                width: 28
                height: 28
                radius: 6
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                color: closeArea.containsMouse ? "#ef4444" : "transparent"
                Behavior on color { ColorAnimation { duration: 120 } }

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
                    onClicked: backend.requestClose()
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
                color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.15)
                border.width: 2
                border.color: root.accent

                Text {
                    anchors.centerIn: parent
                    text: root.iconText
                    font.pixelSize: 22
                    font.weight: Font.Black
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

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                height: 38
                width: okLabel.implicitWidth + 48
                radius: 8
                color: okArea.containsMouse ? Qt.darker(root.accent, 1.15) : root.accent

                Text {
                    id: okLabel
                    anchors.centerIn: parent
                    text: Lang.t("ok")
                    font.pixelSize: 13
                    font.bold: true
                    color: "#ffffff"
                }

                MouseArea {
                    id: okArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: backend.requestClose()
                }
            }
        }
    }
}
