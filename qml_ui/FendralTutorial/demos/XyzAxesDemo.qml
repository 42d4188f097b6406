import QtQuick

// A tilted head snaps upright; then the X (red), Y (green) and Z (blue) axes pulse in turn.
DemoStage {
    id: demo
    sceneCount: 4
    sceneMs: 1000
    onDraw: function (ctx) {
        var tilt = scene === 0 ? 0.4 * (1 - ease(progress)) : 0
        ctx.save()
        ctx.translate(140, 78)
        ctx.rotate(tilt)
        ctx.translate(-140, -78)
        head(ctx, 140, 78, 40, 0)
        ctx.restore()
        var axes = [["#ef4444", 1, 0], ["#22c55e", 0, -1], ["#3b82f6", -0.7, 0.7]]
        for (var i = 0; i < 3; ++i) {
            var pulse = scene === i + 1 ? 1 + 0.25 * Math.sin(progress * Math.PI) : 1
            ctx.strokeStyle = axes[i][0]
            ctx.lineWidth = scene === i + 1 ? 4 : 2
            ctx.beginPath()
            ctx.moveTo(140, 78)
            ctx.lineTo(140 + axes[i][1] * 66 * pulse, 78 + axes[i][2] * 66 * pulse)
            ctx.stroke()
        }
    }
}
