import QtQuick
import FendralTheme

// A compact push button of the log viewer.
Item {
    id: button
    property string text: ""
    property bool primary: false
    property bool checked: false
    property bool compact: false
    signal clicked()

    implicitHeight: compact ? 24 : 30
    implicitWidth: label.implicitWidth + (compact ? 14 : 22)
    opacity: enabled ? 1.0 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) button.clicked()

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius
        color: button.primary ? Colors.primary
             : button.checked ? Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.18)
             : mouse.containsMouse ? Colors.buttonHover : Colors.controlBackground
        border.width: button.primary ? 0 : 1
        border.color: button.checked ? Colors.primary : Colors.border
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        textFormat: Text.PlainText
        font.pixelSize: button.compact ? 11 : 12
        font.weight: button.checked ? Font.DemiBold : Font.Normal
        color: button.primary ? "white" : Colors.textPrimary
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (button.enabled) button.clicked()
    }
}
