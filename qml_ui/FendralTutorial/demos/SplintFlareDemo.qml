import QtQuick
import FendralLang

// An edge segment of a shell flares outwards from 0 to 25 degrees.
DemoStage {
    id: demo
    sceneCount: 1
    sceneMs: 3000
    readonly property int angle: Math.round(25 * ease(Math.min(1, progress * 1.4)))
    caption: Lang.t("tut_demo_flare_angle").arg(angle)
    onDraw: function (ctx) {
        ctx.strokeStyle = ink
        ctx.lineWidth = 4
        ctx.beginPath()
        ctx.moveTo(60, 140)
        ctx.lineTo(140, 140)
        ctx.lineTo(140, 50)
        ctx.stroke()
        var a = angle * Math.PI / 180
        ctx.strokeStyle = accent
        ctx.beginPath()
        ctx.moveTo(140, 50)
        ctx.lineTo(140 + Math.sin(a) * 40, 50 - Math.cos(a) * 40)
        ctx.stroke()
        ctx.lineWidth = 1
        ctx.setLineDash([3, 3])
        ctx.beginPath()
        ctx.moveTo(140, 50)
        ctx.lineTo(140, 10)
        ctx.stroke()
        ctx.setLineDash([])
    }
}
