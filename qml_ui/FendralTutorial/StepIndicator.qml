import QtQuick
import FendralTheme

// "3 / 55" in a pill above a bar that fills with the tour's progress.
Column {
    id: indicator
    property int current: 0
    property int total: 0
    spacing: 6
    Rectangle {
        id: pill
        height: Math.round(0.86 * 28)
        width: label.implicitWidth + 20
        radius: height / 2
        color: Colors.controlBackground
        Text {
            id: label
            anchors.centerIn: parent
            text: indicator.current + " / " + indicator.total
            color: Colors.textSecondary
            font.pixelSize: 12
        }
    }
    Rectangle {
        width: pill.width
        height: 3
        radius: 1.5
        color: Colors.backgroundTertiary
        Rectangle {
            height: parent.height
            radius: parent.radius
            color: Colors.primary
            width: parent.width * (indicator.total > 0 ? Math.max(0, Math.min(1, indicator.current / indicator.total)) : 0)
            Behavior on width { NumberAnimation { duration: 320 } }
        }
    }
}
