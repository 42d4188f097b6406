import QtQuick
import FendralTheme

// The end of a tour: pieces of colour fall through the overlay around a widening ring.
Item {
    id: confetti
    property var colors: [Colors.primary, "#22c55e", "#f59e0b", Colors.textSecondary, Colors.accent]
    signal finished()
    function play() {
        pieces.model = 0
        pieces.model = 40
        ring.restart()
        done.restart()
    }
    Component.onCompleted: play()
    Repeater {
        id: pieces
        model: 0
        Rectangle {
            id: piece
            readonly property real startX: Math.random() * confetti.width
            readonly property int fall: 1600 + Math.random() * 1200
            width: 6 + Math.random() * 5
            height: 10 + Math.random() * 6
            radius: 1.5
            color: confetti.colors[index % confetti.colors.length]
            x: startX
            y: -20 - Math.random() * 80
            rotation: Math.random() * 360
            ParallelAnimation {
                running: true
                NumberAnimation { target: piece; property: "y"; to: confetti.height + 40; duration: piece.fall; easing.type: Easing.InQuad }
                NumberAnimation { target: piece; property: "x"; to: piece.startX + (Math.random() * 60 - 30); duration: piece.fall; easing.type: Easing.InOutSine }
                NumberAnimation { target: piece; property: "rotation"; to: piece.rotation + 360 + Math.random() * 360; duration: piece.fall }
                NumberAnimation { target: piece; property: "opacity"; from: 0.95; to: 0; duration: piece.fall; easing.type: Easing.InCubic }
            }
        }
    }
    Rectangle {
        id: burst
        anchors.centerIn: parent
        width: 12
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 3
        border.color: Colors.primary
        opacity: 0
    }
    ParallelAnimation {
        id: ring
        NumberAnimation { target: burst; property: "width"; from: 12; to: 0.6 * Math.min(confetti.width, confetti.height); duration: 700 }
        NumberAnimation { target: burst; property: "opacity"; from: 0.9; to: 0; duration: 700 }
    }
    Timer { id: done; interval: 2800; onTriggered: confetti.finished() }
}
