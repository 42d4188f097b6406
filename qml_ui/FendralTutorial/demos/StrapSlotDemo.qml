import QtQuick
import FendralLang

// A click places a strap slot on the shell; its size and rotation gizmo are dragged and the
// slot is applied.
DemoStage {
    id: demo
    sceneCount: 3
    sceneMs: 1600
    caption: Lang.t(scene === 0 ? "tut_demo_strap_pick" : "tut_demo_strap_drag")
    readonly property real slotWidth: scene === 1 ? lerp(30, 46, ease(progress)) : (scene > 1 ? 46 : 30)
    readonly property real slotTurn: scene === 1 ? 0.3 * ease(progress) : (scene > 1 ? 0.3 : 0)
    onDraw: function (ctx) {
        ctx.fillStyle = skin
        ctx.strokeStyle = ink
        ctx.lineWidth = 1.5
        ctx.fillRect(40, 30, 200, 100)
        ctx.strokeRect(40, 30, 200, 100)
        if (scene === 0 && progress < 0.5)
            return
        ctx.save()
        ctx.translate(140, 80)
        ctx.rotate(slotTurn)
        ctx.fillStyle = scene === 2 && progress > 0.4 ? demo.color : "rgba(59,130,246,0.35)"
        ctx.fillRect(-slotWidth / 2, -5, slotWidth, 10)
        if (scene < 2 || progress <= 0.4) {
            ctx.strokeStyle = accent
            ctx.strokeRect(-slotWidth / 2 - 4, -9, slotWidth + 8, 18)
            ctx.beginPath()
            ctx.arc(0, -24, 4, 0, 2 * Math.PI)
            ctx.stroke()
        }
        ctx.restore()
    }
    CursorIndicator {
        x: demo.scene === 0 ? 140 : 140 + demo.slotWidth / 2 + 4
        y: 80
        pressed: demo.scene === 1 || (demo.scene === 0 && demo.progress > 0.4 && demo.progress < 0.6)
    }
}
