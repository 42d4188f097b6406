import QtQuick
import FendralLang

// Three rotation rings round a head; grabbing a ring and dragging along it turns the head.
DemoStage {
    id: demo
    sceneCount: 7
    sceneMs: 1000
    caption: Lang.t(["tut_demo_rotate_intro", "tut_demo_rotate_pitch", "tut_demo_rotate_yaw", "tut_demo_rotate_roll",
                     "tut_demo_rotate_drag_ring", "tut_demo_rotate_drag_tangent", "tut_demo_drag_leftclick"][scene])
    readonly property real turn: scene >= 5 ? 0.6 * Math.sin(progress * Math.PI) : 0
    onDraw: function (ctx) {
        head(ctx, 140, 78, 38, turn)
        var rings = [["#ef4444", 62, 22], ["#22c55e", 22, 62], ["#3b82f6", 56, 56]]
        for (var i = 0; i < 3; ++i) {
            var lit = scene === i + 1 || (scene >= 4 && i === 2)
            ctx.strokeStyle = rings[i][0]
            ctx.lineWidth = lit ? 4 : 2
            ctx.globalAlpha = scene === 0 || lit ? 1 : 0.45
            ellipse(ctx, 140, 78, rings[i][1], rings[i][2])
            ctx.stroke()
        }
        ctx.globalAlpha = 1
    }
    CursorIndicator {
        visible: demo.scene >= 4
        x: 140 + 56 * Math.cos(-0.8 + (demo.scene >= 5 ? demo.progress * 1.2 : 0))
        y: 78 + 56 * Math.sin(-0.8 + (demo.scene >= 5 ? demo.progress * 1.2 : 0))
        pressed: demo.scene >= 5
    }
}
