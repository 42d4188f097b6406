import QtQuick
import FendralLang

// A contour grows uniformly about its centre from scale 1.00 to 1.15.
DemoStage {
    id: demo
    sceneCount: 1
    sceneMs: 3000
    readonly property real factor: 1 + 0.15 * ease(Math.min(1, progress * 1.4))
    caption: Lang.t("tut_demo_grow_scale").arg(factor.toFixed(2))
    onDraw: function (ctx) {
        ctx.strokeStyle = "rgba(100,116,139,0.8)"
        ctx.setLineDash([4, 3])
        ellipse(ctx, 140, 74, 60, 42)
        ctx.stroke()
        ctx.setLineDash([])
        ctx.strokeStyle = accent
        ctx.lineWidth = 2
        ellipse(ctx, 140, 74, 60 * factor, 42 * factor)
        ctx.stroke()
        dot(ctx, 140, 74, 3, ink)
    }
}
