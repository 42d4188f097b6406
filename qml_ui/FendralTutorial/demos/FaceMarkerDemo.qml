import QtQuick
import FendralLang

// A side-profile head with one pulsing landmark: the orbitale, or both ears in turn.
DemoStage {
    id: demo
    property string markerKind: "Orbitale"
    readonly property bool ears: markerKind === "Ear"
    sceneCount: ears ? 2 : 1
    sceneMs: 1800
    caption: ears ? Lang.t(scene === 0 ? "tut_demo_fm_left_ear" : "tut_demo_fm_right_ear") : Lang.t("tut_demo_fm_orbitale")
    onDraw: function (ctx) {
        ctx.fillStyle = skin
        ctx.strokeStyle = ink
        ctx.lineWidth = 1.5
        ctx.beginPath()
        ctx.moveTo(110, 20)
        ctx.bezierCurveTo(60, 20, 60, 120, 110, 140)
        ctx.lineTo(150, 140)
        ctx.bezierCurveTo(170, 120, 178, 104, 176, 92)
        ctx.lineTo(186, 84)
        ctx.lineTo(176, 70)
        ctx.bezierCurveTo(176, 30, 150, 20, 110, 20)
        ctx.fill()
        ctx.stroke()
        ctx.beginPath()
        ellipse(ctx, 112, 84, 8, 13)
        ctx.stroke()
        var pulse = 4 + 3 * Math.sin(progress * 2 * Math.PI)
        var x = ears ? 112 : 164, y = ears ? 84 : 68
        ctx.strokeStyle = accent
        ctx.lineWidth = 2
        ctx.beginPath()
        ctx.arc(x, y, 6 + pulse, 0, 2 * Math.PI)
        ctx.stroke()
        dot(ctx, x, y, 4, accent)
        if (ears && scene === 1) {
            ctx.fillStyle = ink
            ctx.font = "11px sans-serif"
            ctx.fillText("R", 230, 30)
        }
    }
}
