import QtQuick
import QtQuick.Layouts
import FendralTheme

// One figure of the summary: title, value and a sub line beside a coloured bar.
Rectangle {
    id: card
    property string title: ""
    property string value: ""
    property string sub: ""
    property color accent: Colors.primary
    property bool alert: false
    implicitWidth: 180
    // Long values (a date range, several versions) wrap and the card grows with them.
    implicitHeight: Math.max(84, figures.implicitHeight + 20)
    Layout.fillWidth: true
    Layout.fillHeight: true
    Layout.minimumWidth: 180
    radius: Theme.radius + 4
    color: Colors.surface
    border.width: 1
    border.color: alert ? accent : Colors.border

    Rectangle {
        x: 10; y: 10
        width: 4; height: parent.height - 20
        radius: 2
        color: card.accent
    }
    Column {
        id: figures
        x: 24; y: 10
        width: parent.width - 34
        spacing: 2
        Text { text: card.title; textFormat: Text.PlainText; font.pixelSize: 11; color: Colors.textSecondary; wrapMode: Text.WordWrap; width: parent.width }
        Text { text: card.value; textFormat: Text.PlainText; font.pixelSize: 20; font.weight: Font.DemiBold; color: card.alert ? card.accent : Colors.textPrimary; wrapMode: Text.WrapAtWordBoundaryOrAnywhere; width: parent.width }
        Text { text: card.sub; textFormat: Text.PlainText; visible: card.sub.length > 0; font.pixelSize: 11; color: Colors.textTertiary; wrapMode: Text.WrapAtWordBoundaryOrAnywhere; width: parent.width }
    }
}
