import QtQuick
import FendralLang

// A closed spline is drawn round the crown of a head, the kept region lights up, the crop is
// applied and the rest disappears.
DemoStage {
    id: demo
    sceneCount: 3
    sceneMs: 1700
    caption: Lang.t(["tut_demo_crop_draw", "tut_demo_crop_loop_closed", "tut_demo_crop_done"][scene])
    function loopPoint(t) {
        var a = t * 2 * Math.PI
        return [140 + Math.cos(a) * 52, 62 + Math.sin(a) * 30]
    }
    onDraw: function (ctx) {
        if (scene < 2) {
            head(ctx, 140, 78, 62, 0)
        } else {
            ctx.fillStyle = skin
            ctx.strokeStyle = ink
            ellipse(ctx, 140, 62, 52, 30)
            ctx.fill()
            ctx.stroke()
        }
        var upto = scene === 0 ? progress : 1
        var points = []
        for (var i = 0; i <= 40 * upto; ++i)
            points.push(loopPoint(i / 40))
        if (scene === 1) {
            ctx.fillStyle = Qt.rgba(accent.r, accent.g, accent.b, 0.3 * progress)
            polyline(ctx, points, true)
            ctx.fill()
        }
        ctx.strokeStyle = accent
        ctx.lineWidth = 2
        polyline(ctx, points, scene > 0)
        ctx.stroke()
        var tip = loopPoint(upto)
        if (scene === 0)
            dot(ctx, tip[0], tip[1], 4, accent)
    }
}
