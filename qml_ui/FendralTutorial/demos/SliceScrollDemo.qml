import QtQuick
import FendralLang

// A scan line slides down a side view of a head, leaving a captured contour at each stop.
DemoStage {
    id: demo
    sceneCount: 4
    sceneMs: 1000
    caption: Lang.t("demo_slice_kesit").arg(scene + 1)
    onDraw: function (ctx) {
        head(ctx, 90, 78, 60, Math.PI / 2)
        for (var i = 0; i <= scene; ++i) {
            var y = 34 + i * 24
            if (i === scene)
                y = 34 + (i - 1 + ease(progress)) * 24
            ctx.strokeStyle = i === scene ? accent : "rgba(100,116,139,0.7)"
            ctx.lineWidth = i === scene ? 2 : 1
            ctx.beginPath()
            ctx.moveTo(20, y)
            ctx.lineTo(160, y)
            ctx.stroke()
            if (i < scene || progress > 0.8) {
                ctx.strokeStyle = accent
                ellipse(ctx, 224, 20 + i * 34, 34 - Math.abs(i - 1.5) * 6, 13)
                ctx.stroke()
            }
        }
    }
}
