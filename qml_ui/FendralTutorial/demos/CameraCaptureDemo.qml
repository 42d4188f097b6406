import QtQuick

// Top view of a head; the camera steps round it through five angles, flashing at each and
// leaving a thumbnail behind.
DemoStage {
    id: demo
    sceneCount: 5
    sceneMs: 900
    onDraw: function (ctx) {
        head(ctx, 110, 78, 34, 0)
        var angle = -Math.PI / 2 + (scene - 2) * 0.6
        var camX = 110 + Math.cos(angle) * 62, camY = 78 + Math.sin(angle) * 62
        ctx.fillStyle = ink
        ctx.fillRect(camX - 7, camY - 5, 14, 10)
        if (progress > 0.6) {
            ctx.fillStyle = "rgba(255,255,255," + (1 - progress) * 2 + ")"
            ctx.fillRect(0, 0, width, height)
        }
        for (var i = 0; i <= scene; ++i) {
            if (i === scene && progress < 0.6)
                break
            ctx.strokeStyle = accent
            ctx.lineWidth = 1.5
            ctx.strokeRect(214, 8 + i * 30, 40, 26)
            head(ctx, 234, 21 + i * 30, 9, (i - 2) * 0.6)
        }
    }
}
