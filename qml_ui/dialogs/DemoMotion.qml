import QtQuick
import FendralTheme

// Preview of reduced motion: a dot that glides across, or steps without animation.
Item {
    property bool reduced: false

    implicitWidth: 140
    implicitHeight: 24

    Rectangle {
        id: track
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 4
        radius: 2
        color: Colors.border
    }
    Rectangle {
        id: dot
        objectName: "motionDot"
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        radius: 8
        color: Colors.accent
        property bool atEnd: false
        x: atEnd ? track.width - width : 0
        Behavior on x {
            enabled: !reduced
            NumberAnimation { duration: 600; easing.type: Easing.InOutQuad }
        }
    }
    Timer {
        interval: 900
        running: true
        repeat: true
        onTriggered: dot.atEnd = !dot.atEnd
    }
}
