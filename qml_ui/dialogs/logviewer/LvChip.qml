import QtQuick
import FendralTheme

// A small tinted label.
Rectangle {
    id: chip
    property string text: ""
    property color tint: "#888"
    implicitHeight: 18
    implicitWidth: label.implicitWidth + 14
    radius: 9
    color: Qt.rgba(tint.r, tint.g, tint.b, Colors.darkMode ? 0.28 : 0.14)
    border.width: 1
    border.color: Qt.rgba(tint.r, tint.g, tint.b, 0.55)
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: Colors.textPrimary
    }
}
