import QtQuick
import FendralLang

// A finger is lassoed, its joint placed, and a drag bends it about the joint.
DemoStage {
    id: demo
    sceneCount: 3
    sceneMs: 1700
    caption: Lang.t(["tut_demo_finger_lasso", "tut_demo_finger_joint", "tut_demo_finger_rotate"][scene])
    readonly property real bend: scene === 2 ? 0.5 * ease(progress) : 0
    onDraw: function (ctx) {
        ctx.fillStyle = skin
        ctx.strokeStyle = ink
        ctx.lineWidth = 1.5
        ctx.fillRect(60, 70, 90, 70)
        ctx.strokeRect(60, 70, 90, 70)
        for (var i = 0; i < 3; ++i) {
            ctx.fillRect(62 + i * 22, 22, 18, 48)
            ctx.strokeRect(62 + i * 22, 22, 18, 48)
        }
        ctx.save()
        ctx.translate(138, 70)
        ctx.rotate(bend)
        ctx.fillRect(-9, -52, 18, 52)
        ctx.strokeRect(-9, -52, 18, 52)
        if (scene !== 1) {
            ctx.strokeStyle = accent
            ctx.setLineDash([4, 3])
            ctx.strokeRect(-15, -58, 30, 64 * (scene === 0 ? progress : 1))
            ctx.setLineDash([])
        }
        ctx.restore()
        if (scene >= 1)
            dot(ctx, 138, 70, 5, accent)
    }
    CursorIndicator {
        x: demo.scene === 2 ? 150 + 40 * demo.ease(demo.progress) : 138
        y: demo.scene === 2 ? 30 + 14 * demo.ease(demo.progress) : (demo.scene === 1 ? 70 : 20 + 50 * demo.progress)
        pressed: demo.scene !== 1 || demo.progress < 0.3
    }
}
