import QtQuick
import FendralTheme

// The dimmed layer with the target cut out, and a pulsing glow around the hole.
Item {
    id: spot
    property rect target: Qt.rect(0, 0, 0, 0)
    property int padding: 8
    property int cornerRadius: 12
    property string shape: "RoundedRect"
    property color dimColor: Colors.darkMode ? Qt.rgba(0, 0, 0, 0.66) : Qt.rgba(0, 0, 0, 0.52)
    property color glowColor: Colors.primary
    property bool reduceMotion: false
    readonly property bool active: target.width > 0 && target.height > 0

    readonly property rect padded: Qt.rect(target.x - padding, target.y - padding,
                                           Math.max(0, target.width + 2 * padding),
                                           Math.max(0, target.height + 2 * padding))
    readonly property real radius: shape === "Circle" ? Math.min(padded.width, padded.height) / 2
                                                      : (shape === "Rect" ? 0 : cornerRadius)
    property real pulse: 0.6

    Canvas {
        id: dim
        anchors.fill: parent
        opacity: spot.active ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: spot.reduceMotion ? 0 : 220 } }
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (!spot.active)
                return
            ctx.fillStyle = spot.dimColor
            ctx.fillRect(0, 0, width, height)
            ctx.globalCompositeOperation = "destination-out"
            ctx.fillStyle = "black"
            var p = spot.padded
            ctx.beginPath()
            if (spot.shape === "Circle") {
                var d = Math.min(p.width, p.height)
                ctx.arc(p.x + p.width / 2, p.y + p.height / 2, d / 2, 0, 2 * Math.PI)
            } else if (spot.shape === "Rect") {
                ctx.rect(p.x, p.y, p.width, p.height)
            } else {
                var r = Math.min(spot.radius, p.width / 2, p.height / 2)
                ctx.roundedRect(p.x, p.y, p.width, p.height, r, r)
            }
            ctx.fill()
            ctx.globalCompositeOperation = "source-over"
        }
    }
    onPaddedChanged: dim.requestPaint()
    onShapeChanged: dim.requestPaint()
    onDimColorChanged: dim.requestPaint()
    onActiveChanged: dim.requestPaint()
    onWidthChanged: dim.requestPaint()
    onHeightChanged: dim.requestPaint()

    Item {
        id: glow
        visible: spot.active
        x: spot.padded.x
        y: spot.padded.y
        width: spot.padded.width
        height: spot.padded.height
        Behavior on x { NumberAnimation { duration: spot.reduceMotion ? 0 : 320; easing.type: Easing.InOutQuad } }
        Behavior on y { NumberAnimation { duration: spot.reduceMotion ? 0 : 320; easing.type: Easing.InOutQuad } }
        Behavior on width { NumberAnimation { duration: spot.reduceMotion ? 0 : 320; easing.type: Easing.InOutQuad } }
        Behavior on height { NumberAnimation { duration: spot.reduceMotion ? 0 : 320; easing.type: Easing.InOutQuad } }
        Repeater {
            model: 3
            Rectangle {
                readonly property int grow: 6 * (index + 1)
                x: -grow / 2
                y: -grow / 2
                width: glow.width + grow
                height: glow.height + grow
                radius: spot.radius + 3 * (index + 1)
                color: "transparent"
                border.width: 2
                border.color: Qt.rgba(spot.glowColor.r, spot.glowColor.g, spot.glowColor.b,
                                      Math.max(0, (0.30 - 0.08 * index) * spot.pulse))
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: spot.radius
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(spot.glowColor.r, spot.glowColor.g, spot.glowColor.b, 0.75 + 0.25 * spot.pulse)
        }
    }
    SequentialAnimation on pulse {
        running: spot.active && !spot.reduceMotion
        loops: Animation.Infinite
        NumberAnimation { from: 0.55; to: 1.0; duration: 1600; easing.type: Easing.InOutSine }
        NumberAnimation { from: 1.0; to: 0.55; duration: 1600; easing.type: Easing.InOutSine }
        onRunningChanged: if (!running) spot.pulse = 0.6
    }
}
