import QtQuick

// A light source circles a head and its shading sweeps across the face.
DemoStage {
    id: demo
    sceneCount: 1
    sceneMs: 4000
    onDraw: function (ctx) {
        var a = progress * 2 * Math.PI
        var lx = 140 + Math.cos(a) * 100, ly = 78 + Math.sin(a) * 60
        var gradient = ctx.createRadialGradient(140 + Math.cos(a) * 30, 78 + Math.sin(a) * 30, 4, 140, 78, 70)
        gradient.addColorStop(0, "#fde7cf")
        gradient.addColorStop(1, "#6b4f3a")
        ctx.fillStyle = gradient
        ellipse(ctx, 140, 78, 52, 62)
        ctx.fill()
        dot(ctx, lx, ly, 9, "#facc15")
        ctx.strokeStyle = "rgba(250,204,21,0.6)"
        ctx.beginPath()
        ctx.moveTo(lx, ly)
        ctx.lineTo(140 + Math.cos(a) * 52, 78 + Math.sin(a) * 62)
        ctx.stroke()
    }
}
