import QtQuick
import FendralLang

// A single surface is thickened into a solid wall.
DemoStage {
    id: demo
    sceneCount: 1
    sceneMs: 3000
    readonly property real thickness: 4 * ease(Math.min(1, progress * 1.4))
    caption: Lang.t("tut_demo_volume_thickness").arg(thickness.toFixed(1))
    onDraw: function (ctx) {
        var wall = thickness * 4
        ctx.fillStyle = accent
        ctx.strokeStyle = ink
        ctx.lineWidth = 1.5
        ctx.beginPath()
        ctx.arc(140, 140, 90, Math.PI, 2 * Math.PI)
        ctx.arc(140, 140, 90 + wall, 2 * Math.PI, Math.PI, true)
        ctx.closePath()
        ctx.fill()
        ctx.beginPath()
        ctx.arc(140, 140, 90, Math.PI, 2 * Math.PI)
        ctx.stroke()
    }
}
