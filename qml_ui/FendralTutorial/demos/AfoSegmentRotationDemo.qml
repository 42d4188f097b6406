import QtQuick
import FendralLang

// The calf stays fixed, the foot is lassoed, the ankle joint placed, and a drag turns the foot
// about the joint.
DemoStage {
    id: demo
    sceneCount: 3
    sceneMs: 1700
    caption: Lang.t(["tut_demo_afo_segrot_select", "tut_demo_afo_segrot_joint", "tut_demo_afo_segrot_rotate"][scene])
    readonly property real turn: scene === 2 ? -0.35 * ease(progress) : 0
    onDraw: function (ctx) {
        ctx.fillStyle = skin
        ctx.strokeStyle = ink
        ctx.lineWidth = 1.5
        ctx.fillRect(118, 8, 34, 84)
        ctx.strokeRect(118, 8, 34, 84)
        ctx.save()
        ctx.translate(135, 92)
        ctx.rotate(turn)
        ctx.beginPath()
        ctx.moveTo(-17, -6)
        ctx.lineTo(-17, 22)
        ctx.lineTo(78, 30)
        ctx.quadraticCurveTo(92, 20, 70, 8)
        ctx.lineTo(17, -6)
        ctx.closePath()
        ctx.fill()
        ctx.stroke()
        if (scene === 0 || scene === 2) {
            ctx.strokeStyle = accent
            ctx.setLineDash([5, 4])
            ctx.beginPath()
            ctx.ellipse(-26, -14, 124 * (scene === 0 ? progress : 1), 54)
            ctx.stroke()
            ctx.setLineDash([])
        }
        ctx.restore()
        if (scene >= 1)
            dot(ctx, 135, 92, scene === 1 ? 3 + 3 * progress : 5, accent)
    }
    CursorIndicator {
        x: demo.scene === 2 ? 210 : (demo.scene === 1 ? 135 : 180)
        y: demo.scene === 2 ? 122 - 30 * demo.ease(demo.progress) : (demo.scene === 1 ? 92 : 110)
        pressed: demo.scene === 2 || (demo.scene === 1 && demo.progress < 0.3)
    }
}
