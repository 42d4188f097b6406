import QtQuick
import QtQuick.Controls
import FendralTheme

Button {
    id: control
    implicitHeight: 28
    implicitWidth: Math.max(82, contentItem.implicitWidth + 24)
    focusPolicy: Qt.TabFocus
    Accessible.name: text
    contentItem: Text {
        text: control.text
        color: "white"
        font.pixelSize: 13
        font.bold: true
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: height / 2
        color: control.pressed ? Qt.darker(Colors.primary, 1.18)
                               : (control.hovered ? Qt.darker(Colors.primary, 1.08) : Colors.primary)
        Behavior on color { ColorAnimation { duration: 140 } }
        Rectangle {
            visible: control.activeFocus
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.45)
        }
    }
}
