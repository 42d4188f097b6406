import QtQuick

// Five head landmarks appear one by one; then the alignment crosshair turns into place.
DemoStage {
    id: demo
    sceneCount: 6
    sceneMs: 700
    readonly property var points: [[140, 30], [104, 70], [176, 70], [122, 112], [158, 112]]
    onDraw: function (ctx) {
        var tilt = scene === 5 ? 0.3 * (1 - ease(progress)) : 0.3
        ctx.save()
        ctx.translate(140, 78)
        ctx.rotate(tilt)
        ctx.translate(-140, -78)
        head(ctx, 140, 78, 62, 0)
        for (var i = 0; i < Math.min(scene + 1, 5); ++i) {
            var grow = i === scene ? ease(progress) : 1
            dot(ctx, points[i][0], points[i][1], 5 * grow, accent)
        }
        ctx.restore()
        if (scene === 5) {
            ctx.strokeStyle = "rgba(239,68,68," + progress + ")"
            ctx.lineWidth = 1.5
            ctx.beginPath()
            ctx.moveTo(60, 78)
            ctx.lineTo(220, 78)
            ctx.moveTo(140, 8)
            ctx.lineTo(140, 150)
            ctx.stroke()
        }
    }
}
