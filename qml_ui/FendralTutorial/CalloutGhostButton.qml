import QtQuick
import QtQuick.Controls
import FendralTheme

Button {
    id: control
    implicitHeight: 28
    implicitWidth: Math.max(64, contentItem.implicitWidth + 20)
    focusPolicy: Qt.TabFocus
    Accessible.name: text
    contentItem: Text {
        text: control.text
        color: Colors.textPrimary
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: height / 2
        color: control.pressed || control.hovered ? Colors.surfaceHover : "transparent"
        Behavior on color { ColorAnimation { duration: 120 } }
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? Colors.primary : Colors.border
    }
}
