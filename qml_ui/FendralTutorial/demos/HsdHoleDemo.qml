import QtQuick
import FendralLang

// A hole pattern first covers the whole shell; then a region is drawn and only it is pierced.
DemoStage {
    id: demo
    sceneCount: 3
    sceneMs: 1700
    caption: Lang.t(["tut_demo_hole_whole", "tut_demo_hole_draw", "tut_demo_hole_region"][scene])
    function inRegion(x, y) {
        return Math.pow((x - 170) / 42, 2) + Math.pow((y - 70) / 30, 2) <= 1
    }
    onDraw: function (ctx) {
        ctx.fillStyle = skin
        ctx.strokeStyle = ink
        ctx.lineWidth = 1.5
        ellipse(ctx, 140, 78, 90, 62)
        ctx.fill()
        ctx.stroke()
        for (var x = 66; x <= 214; x += 16)
            for (var y = 26; y <= 130; y += 16) {
                if (Math.pow((x - 140) / 84, 2) + Math.pow((y - 78) / 56, 2) > 1)
                    continue
                var shown = scene === 0 ? progress > (x - 66) / 160 : (scene === 2 && inRegion(x, y))
                if (shown)
                    dot(ctx, x, y, 4, demo.color)
            }
        if (scene >= 1) {
            ctx.strokeStyle = accent
            ctx.lineWidth = 2
            ctx.beginPath()
            var upto = scene === 1 ? progress : 1
            for (var i = 0; i <= 40 * upto; ++i) {
                var a = i / 40 * 2 * Math.PI
                var px = 170 + Math.cos(a) * 42, py = 70 + Math.sin(a) * 30
                if (i === 0)
                    ctx.moveTo(px, py)
                else
                    ctx.lineTo(px, py)
            }
            ctx.stroke()
        }
    }
}
