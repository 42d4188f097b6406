import QtQuick
import FendralTheme
import FendralLang

// A jagged outline becomes smooth with one press of the apply button.
DemoStage {
    id: demo
    sceneCount: 2
    sceneMs: 1800
    caption: Lang.t(scene === 0 ? "tut_demo_smoothing_apply" : "tut_demo_smoothing_applied")
    readonly property real calm: scene === 1 ? ease(progress * 2) : 0
    onDraw: function (ctx) {
        ctx.strokeStyle = ink
        ctx.fillStyle = skin
        ctx.lineWidth = 1.5
        ctx.beginPath()
        for (var i = 0; i <= 60; ++i) {
            var a = i / 60 * 2 * Math.PI
            var r = 52 + (1 - calm) * 6 * Math.sin(a * 13) * Math.cos(a * 5)
            var x = 110 + Math.cos(a) * r, y = 76 + Math.sin(a) * r * 0.95
            if (i === 0)
                ctx.moveTo(x, y)
            else
                ctx.lineTo(x, y)
        }
        ctx.closePath()
        ctx.fill()
        ctx.stroke()
    }
    Rectangle {
        x: 186
        y: 62
        width: 80
        height: 26
        radius: 13
        color: Colors.primary
        scale: demo.scene === 0 && demo.progress > 0.75 ? 0.92 : 1
        Text {
            anchors.centerIn: parent
            text: "✓"
            color: "#ffffff"
        }
    }
    CursorIndicator {
        x: demo.scene === 0 ? demo.lerp(250, 226, demo.progress * 1.5) : 226
        y: demo.scene === 0 ? demo.lerp(130, 76, demo.progress * 1.5) : 76
        pressed: demo.scene === 0 && demo.progress > 0.75
    }
}
