import QtQuick
import FendralLang

// Two segments of an open edge are picked and a bridge curve between them is previewed.
DemoStage {
    id: demo
    sceneCount: 3
    sceneMs: 1600
    caption: Lang.t(["tut_demo_bridge_seg1", "tut_demo_bridge_seg2", "tut_demo_bridge_ready"][scene])
    onDraw: function (ctx) {
        ctx.strokeStyle = ink
        ctx.lineWidth = 3
        ctx.beginPath()
        ctx.moveTo(30, 120)
        ctx.quadraticCurveTo(70, 40, 110, 110)
        ctx.moveTo(170, 110)
        ctx.quadraticCurveTo(210, 40, 250, 120)
        ctx.stroke()
        ctx.strokeStyle = accent
        ctx.lineWidth = 5
        if (scene >= 0 && (scene > 0 || progress > 0.4)) {
            ctx.beginPath()
            ctx.moveTo(90, 84)
            ctx.lineTo(110, 110)
            ctx.stroke()
        }
        if (scene >= 1 && (scene > 1 || progress > 0.4)) {
            ctx.beginPath()
            ctx.moveTo(170, 110)
            ctx.lineTo(190, 84)
            ctx.stroke()
        }
        if (scene === 2) {
            ctx.lineWidth = 3
            ctx.setLineDash([6, 4])
            ctx.beginPath()
            ctx.moveTo(100, 97)
            ctx.quadraticCurveTo(140, 97 - 40 * ease(progress), 180, 97)
            ctx.stroke()
            ctx.setLineDash([])
        }
    }
    CursorIndicator {
        x: demo.scene === 0 ? 100 : 180
        y: 97
        visible: demo.scene < 2
        pressed: demo.progress > 0.3 && demo.progress < 0.5
    }
}
