import QtQuick
import FendralLang

// Axis arrows on a head; dragging an arrow moves the head along X, then Y, then Z.
DemoStage {
    id: demo
    sceneCount: 6
    sceneMs: 1100
    caption: Lang.t(["tut_demo_translate_intro", "tut_demo_drag_leftclick", "tut_demo_translate_x", "tut_demo_translate_y",
                     "tut_demo_translate_z", "tut_demo_translate_release"][scene])
    readonly property real shift: scene >= 2 && scene <= 4 ? 24 * Math.sin(progress * Math.PI) : 0
    onDraw: function (ctx) {
        var cx = 140 + (scene === 2 ? shift : 0) - (scene === 4 ? shift * 0.6 : 0)
        var cy = 78 - (scene === 3 ? shift : 0) + (scene === 4 ? shift * 0.6 : 0)
        head(ctx, cx, cy, 32, 0)
        var axes = [["#ef4444", 1, 0], ["#22c55e", 0, -1], ["#3b82f6", -0.7, 0.7]]
        for (var i = 0; i < 3; ++i) {
            var ex = cx + axes[i][1] * 58, ey = cy + axes[i][2] * 58
            ctx.strokeStyle = axes[i][0]
            ctx.fillStyle = axes[i][0]
            ctx.lineWidth = scene === i + 2 ? 4 : 2.5
            ctx.beginPath()
            ctx.moveTo(cx, cy)
            ctx.lineTo(ex, ey)
            ctx.stroke()
            dot(ctx, ex, ey, 5, axes[i][0])
        }
    }
}
