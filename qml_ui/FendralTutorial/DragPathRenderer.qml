import QtQuick
import FendralTheme

// The dashed curve a drag gesture follows, marching from its start dot to its arrowhead.
Canvas {
    id: path
    property point fromPoint: Qt.point(0, 0)
    property point toPoint: Qt.point(0, 0)
    property color color: Colors.primary
    property real strokeWidth: 2.4
    property real dashOffset: 0
    NumberAnimation on dashOffset { from: 0; to: 16; duration: 1100; loops: Animation.Infinite; running: path.visible }
    onDashOffsetChanged: requestPaint()
    onFromPointChanged: requestPaint()
    onToPointChanged: requestPaint()
    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        var dx = toPoint.x - fromPoint.x, dy = toPoint.y - fromPoint.y
        var length = Math.sqrt(dx * dx + dy * dy)
        if (length < 1)
            return
        var bend = Math.min(40, 0.25 * length)
        var cx = (fromPoint.x + toPoint.x) / 2 - dy / length * bend
        var cy = (fromPoint.y + toPoint.y) / 2 + dx / length * bend
        ctx.strokeStyle = color
        ctx.fillStyle = color
        ctx.lineWidth = strokeWidth
        ctx.lineCap = "round"
        ctx.setLineDash([8, 6])
        ctx.lineDashOffset = -dashOffset
        ctx.beginPath()
        ctx.moveTo(fromPoint.x, fromPoint.y)
        ctx.quadraticCurveTo(cx, cy, toPoint.x, toPoint.y)
        ctx.stroke()
        ctx.setLineDash([])
        ctx.beginPath()
        ctx.arc(fromPoint.x, fromPoint.y, 4, 0, 2 * Math.PI)
        ctx.fill()
        var ax = toPoint.x - cx, ay = toPoint.y - cy
        var al = Math.sqrt(ax * ax + ay * ay) || 1
        ax /= al
        ay /= al
        ctx.beginPath()
        ctx.moveTo(toPoint.x, toPoint.y)
        ctx.lineTo(toPoint.x - 10 * ax - 5.5 * ay, toPoint.y - 10 * ay + 5.5 * ax)
        ctx.lineTo(toPoint.x - 10 * ax + 5.5 * ay, toPoint.y - 10 * ay - 5.5 * ax)
        ctx.closePath()
        ctx.fill()
    }
}
