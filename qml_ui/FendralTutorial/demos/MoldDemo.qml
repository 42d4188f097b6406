import QtQuick
import FendralLang

// A region is drawn on a limb, closed, and everything outside it is raised by the depth.
DemoStage {
    id: demo
    sceneCount: 3
    sceneMs: 1700
    caption: Lang.t(["tut_demo_mold_draw", "tut_demo_mold_closed", "tut_demo_mold_raise"][scene])
    onDraw: function (ctx) {
        var raise = scene === 2 ? 10 * ease(progress) : 0
        ctx.fillStyle = skin
        ctx.strokeStyle = ink
        ctx.lineWidth = 1.5
        ctx.fillRect(50 - raise, 40 - raise, 180 + 2 * raise, 76 + 2 * raise)
        ctx.strokeRect(50 - raise, 40 - raise, 180 + 2 * raise, 76 + 2 * raise)
        ctx.fillStyle = scene === 2 ? demo.color : skin
        ellipse(ctx, 140, 78, 50, 24)
        ctx.fill()
        ctx.strokeStyle = accent
        ctx.lineWidth = 2
        ctx.beginPath()
        var upto = scene === 0 ? progress : 1
        for (var i = 0; i <= 40 * upto; ++i) {
            var a = i / 40 * 2 * Math.PI
            if (i === 0)
                ctx.moveTo(190, 78)
            else
                ctx.lineTo(140 + Math.cos(a) * 50, 78 + Math.sin(a) * 24)
        }
        ctx.stroke()
    }
}
