import QtQuick
import FendralLang

// Three holes in a head outline close one after the other.
DemoStage {
    id: demo
    sceneCount: 4
    sceneMs: 1100
    readonly property var holes: [[110, 56], [170, 70], [134, 108]]
    caption: Lang.t("tut_demo_fillholes_progress").arg(Math.min(scene, 3)).arg(3)
    onDraw: function (ctx) {
        head(ctx, 140, 78, 62, 0)
        for (var i = 0; i < holes.length; ++i) {
            var closing = i === scene ? progress : (i < scene ? 1 : 0)
            var r = 10 * (1 - ease(closing))
            if (r > 0.5) {
                ctx.fillStyle = demo.color
                ctx.strokeStyle = "#ef4444"
                ctx.lineWidth = 1.5
                ctx.beginPath()
                ctx.arc(holes[i][0], holes[i][1], r, 0, 2 * Math.PI)
                ctx.fill()
                ctx.stroke()
            } else {
                dot(ctx, holes[i][0], holes[i][1], 3, "#22c55e")
            }
        }
    }
}
