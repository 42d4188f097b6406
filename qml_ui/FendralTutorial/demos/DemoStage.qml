import QtQuick
import FendralTheme

// The frame every mini demo draws on: a looping clock split into scenes, a canvas repainted on
// every tick (the demo draws in onDraw), a layer for items, and a caption bar.
Rectangle {
    id: stage
    width: 280
    height: 180
    radius: 8
    clip: true
    color: Colors.darkMode ? "#111827" : "#eef2f7"

    property int sceneCount: 1
    property int sceneMs: 1500
    property string caption: ""
    property real elapsed: 0
    readonly property int scene: Math.min(sceneCount - 1, Math.floor(elapsed / sceneMs))
    readonly property real progress: (elapsed - scene * sceneMs) / sceneMs
    readonly property color ink: Colors.darkMode ? "#cbd5e1" : "#334155"
    readonly property color skin: Colors.darkMode ? "#475569" : "#e2c9b0"
    readonly property color accent: Colors.primary
    default property alias content: layer.data

    signal draw(var ctx)

    function lerp(a, b, t) {
        return a + (b - a) * Math.max(0, Math.min(1, t))
    }
    function ease(t) {
        t = Math.max(0, Math.min(1, t))
        return t * t * (3 - 2 * t)
    }
    function ellipse(ctx, cx, cy, rx, ry) {
        ctx.beginPath()
        ctx.ellipse(cx - rx, cy - ry, 2 * rx, 2 * ry)
    }
    // A head seen from above or the front: a filled oval with a nose mark pointing at angle a.
    function head(ctx, cx, cy, r, a) {
        ctx.fillStyle = skin
        ctx.strokeStyle = ink
        ctx.lineWidth = 1.5
        ellipse(ctx, cx, cy, r * 0.82, r)
        ctx.fill()
        ctx.stroke()
        var nx = cx + Math.sin(a) * r * 0.82, ny = cy - Math.cos(a) * r
        ctx.beginPath()
        ctx.arc(nx, ny, r * 0.12, 0, 2 * Math.PI)
        ctx.fill()
        ctx.stroke()
    }
    function dot(ctx, x, y, r, colour) {
        ctx.fillStyle = colour
        ctx.beginPath()
        ctx.arc(x, y, r, 0, 2 * Math.PI)
        ctx.fill()
    }
    function polyline(ctx, points, closed) {
        if (points.length === 0)
            return
        ctx.beginPath()
        ctx.moveTo(points[0][0], points[0][1])
        for (var i = 1; i < points.length; ++i)
            ctx.lineTo(points[i][0], points[i][1])
        if (closed)
            ctx.closePath()
    }

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            stage.draw(ctx)
        }
    }
    Item {
        id: layer
        anchors.fill: parent
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 24
        visible: stage.caption.length > 0
        color: Colors.darkMode ? "#cc0f172a" : "#ccffffff"
        Text {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pixelSize: 12
            color: Colors.textPrimary
            text: stage.caption
        }
    }
    Timer {
        interval: 40
        repeat: true
        running: stage.visible
        onTriggered: {
            stage.elapsed = (stage.elapsed + interval) % (stage.sceneCount * stage.sceneMs)
            canvas.requestPaint()
        }
    }
}
