import QtQuick
import FendralLang

// Three foot points are placed, the clearance ring appears round the toes and the toe cap fills.
DemoStage {
    id: demo
    sceneCount: 3
    sceneMs: 1700
    caption: Lang.t(["tut_demo_toecap_points", "tut_demo_toecap_clearance", "tut_demo_toecap_done"][scene])
    readonly property var points: [[64, 80], [196, 56], [196, 108]]
    onDraw: function (ctx) {
        ctx.fillStyle = skin
        ctx.strokeStyle = ink
        ctx.lineWidth = 1.5
        ellipse(ctx, 140, 82, 100, 36)
        ctx.fill()
        ctx.stroke()
        var shown = scene === 0 ? Math.floor(progress * 3.2) : 3
        for (var i = 0; i < Math.min(3, shown); ++i)
            dot(ctx, points[i][0], points[i][1], 5, accent)
        if (scene >= 1) {
            ctx.strokeStyle = accent
            ctx.setLineDash([5, 4])
            ctx.beginPath()
            ctx.ellipse(186, 40, 70, 84)
            ctx.stroke()
            ctx.setLineDash([])
        }
        if (scene === 2) {
            ctx.fillStyle = Qt.rgba(accent.r, accent.g, accent.b, 0.5 * ease(progress))
            ctx.beginPath()
            ctx.ellipse(192, 46, 60, 72)
            ctx.fill()
        }
    }
}
