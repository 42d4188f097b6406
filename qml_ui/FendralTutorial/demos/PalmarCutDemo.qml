import QtQuick
import FendralLang

// The palmar surface of a forearm is found, its depth is kept, a boundary handle is dragged and
// the cut is made.
DemoStage {
    id: demo
    sceneCount: 4
    sceneMs: 1500
    caption: Lang.t(["tut_demo_palmar_detect", "tut_demo_palmar_depth", "tut_demo_palmar_drag", "tut_demo_palmar_cut"][scene])
    readonly property real handleY: scene === 2 ? lerp(78, 64, ease(progress)) : (scene > 2 ? 64 : 78)
    onDraw: function (ctx) {
        ctx.fillStyle = skin
        ctx.strokeStyle = ink
        ctx.lineWidth = 1.5
        var top = scene === 3 ? lerp(40, handleY, ease(progress)) : 40
        ctx.beginPath()
        ctx.moveTo(30, top)
        ctx.lineTo(250, top + 6)
        ctx.lineTo(250, 122)
        ctx.lineTo(30, 116)
        ctx.closePath()
        ctx.fill()
        ctx.stroke()
        ctx.fillStyle = Qt.rgba(accent.r, accent.g, accent.b, scene === 0 ? 0.35 * progress : 0.35)
        ctx.fillRect(30, 96, 220, 22)
        if (scene >= 1) {
            ctx.strokeStyle = accent
            ctx.lineWidth = 2
            ctx.setLineDash([6, 4])
            ctx.beginPath()
            ctx.moveTo(30, 78)
            ctx.quadraticCurveTo(140, handleY * 2 - 78, 250, 80)
            ctx.stroke()
            ctx.setLineDash([])
            dot(ctx, 140, handleY, 5, accent)
        }
    }
    CursorIndicator {
        x: 140
        y: demo.handleY
        visible: demo.scene === 2
        pressed: true
    }
}
