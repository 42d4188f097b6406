import QtQuick

// A pointer that shows the gesture: it glides from one point to another and "clicks" there.
Item {
    id: cursor
    width: 32
    height: 32
    property point fromPoint: Qt.point(0, 0)
    property point toPoint: Qt.point(0, 0)
    property int durationMs: 700
    property real easingFactor: 0.5
    property bool autoStart: false
    property bool clickAtEnd: true
    property bool idleBob: false
    signal arrived()
    signal clickAt(real px, real py)
    opacity: 0
    visible: opacity > 0
    Behavior on opacity { NumberAnimation { duration: 180 } }

    function show() { opacity = 1 }
    function hide() { opacity = 0 }
    function move(from, to, ms) {
        fromPoint = from
        toPoint = to
        durationMs = ms
        show()
        glide.restart()
    }
    readonly property int easingType: easingFactor <= 0.1 ? Easing.Linear
                                     : (easingFactor <= 0.55 ? Easing.OutQuad : Easing.InOutQuad)

    ParallelAnimation {
        id: glide
        NumberAnimation { target: cursor; property: "x"; from: cursor.fromPoint.x - 16; to: cursor.toPoint.x - 16
                          duration: cursor.durationMs; easing.type: cursor.easingType }
        NumberAnimation { target: cursor; property: "y"; from: cursor.fromPoint.y - 8; to: cursor.toPoint.y - 8
                          duration: cursor.durationMs; easing.type: cursor.easingType }
        onFinished: {
            cursor.arrived()
            if (cursor.clickAtEnd)
                cursor.clickAt(cursor.toPoint.x, cursor.toPoint.y)
        }
    }
    Component.onCompleted: if (autoStart) move(fromPoint, toPoint, durationMs)

    Image {
        id: picture
        source: "cursor.svg"
        sourceSize: Qt.size(64, 64)
        width: 32
        height: 32
        SequentialAnimation on y {
            running: cursor.idleBob && cursor.visible
            loops: Animation.Infinite
            NumberAnimation { from: 0; to: -3; duration: 900; easing.type: Easing.InOutSine }
            NumberAnimation { from: -3; to: 0; duration: 900; easing.type: Easing.InOutSine }
        }
    }
}
