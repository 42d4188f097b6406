import QtQuick
import FendralLang

// A brush stroke runs over a surface profile and pushes it outwards where it passes.
DemoStage {
    id: demo
    sceneCount: 1
    sceneMs: 2600
    caption: Lang.t("tut_demo_sculpt_drag")
    readonly property real brushX: lerp(60, 220, progress)
    onDraw: function (ctx) {
        ctx.fillStyle = skin
        ctx.strokeStyle = ink
        ctx.lineWidth = 1.5
        ctx.beginPath()
        ctx.moveTo(30, 150)
        for (var x = 30; x <= 250; x += 4) {
            var passed = x < brushX ? 1 : Math.exp(-Math.pow((x - brushX) / 14, 2))
            var bump = x >= 60 && x <= 220 ? 14 * passed * Math.exp(-Math.pow((x - 140) / 70, 2)) : 0
            ctx.lineTo(x, 90 - bump)
        }
        ctx.lineTo(250, 150)
        ctx.closePath()
        ctx.fill()
        ctx.stroke()
        ctx.strokeStyle = accent
        ctx.lineWidth = 2
        ctx.beginPath()
        ctx.arc(brushX, 78, 14, 0, 2 * Math.PI)
        ctx.stroke()
    }
    CursorIndicator {
        x: demo.brushX
        y: 78
        pressed: true
    }
}
