import QtQuick
import FendralTheme

// Where the demonstrated click lands: a ring that widens and fades over a fading dot.
Item {
    id: ripple
    width: 56
    height: 56
    property color color: Colors.primary
    function play() {
        ringAnimation.restart()
        dotAnimation.restart()
    }
    Rectangle {
        id: ring
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: 20
        color: "transparent"
        border.width: 2.2
        border.color: ripple.color
        opacity: 0
        scale: 0.45
    }
    Rectangle {
        id: dot
        anchors.centerIn: parent
        width: 22
        height: 22
        radius: 11
        color: Qt.rgba(ripple.color.r, ripple.color.g, ripple.color.b, 0.35)
        opacity: 0
    }
    ParallelAnimation {
        id: ringAnimation
        NumberAnimation { target: ring; property: "scale"; from: 0.45; to: 2.2; duration: 480; easing.type: Easing.OutCubic }
        NumberAnimation { target: ring; property: "opacity"; from: 0.85; to: 0; duration: 480; easing.type: Easing.OutCubic }
    }
    NumberAnimation { id: dotAnimation; target: dot; property: "opacity"; from: 0.55; to: 0; duration: 360; easing.type: Easing.OutCubic }
}
