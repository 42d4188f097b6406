import QtQuick
import QtQuick.Controls
import FendralTheme
import FendralLang

Button {
    id: control
    implicitWidth: 28
    implicitHeight: 28
    focusPolicy: Qt.TabFocus
    Accessible.name: Lang.t("tut_action_close")
    contentItem: Text {
        text: "\u00D7"
        color: Colors.textSecondary
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: width / 2
        color: control.hovered || control.pressed ? Colors.surfaceHover : "transparent"
        border.width: control.activeFocus ? 2 : 0
        border.color: Colors.primary
    }
}
