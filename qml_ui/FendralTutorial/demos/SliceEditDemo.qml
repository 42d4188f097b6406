import QtQuick
import FendralTheme
import FendralLang

// A slice is opened, edit mode switched on, a contour point dragged outwards and released, and
// the new contour previewed.
DemoStage {
    id: demo
    sceneCount: 6
    sceneMs: 1100
    caption: Lang.t(["tut_demo_sliceedit_open", "tut_demo_sliceedit_edit_btn", "tut_demo_sliceedit_active",
                     "tut_demo_sliceedit_drag", "tut_demo_sliceedit_release", "tut_demo_sliceedit_preview"][scene])
    readonly property real pull: scene === 3 ? 18 * ease(progress) : (scene > 3 ? 18 : 0)
    onDraw: function (ctx) {
        ctx.strokeStyle = scene >= 5 ? accent : ink
        ctx.lineWidth = 2
        ctx.beginPath()
        for (var i = 0; i <= 48; ++i) {
            var a = i / 48 * 2 * Math.PI
            var r = 48 + pull * Math.exp(-Math.pow((a - Math.PI / 4) / 0.35, 2))
            var x = 120 + Math.cos(a) * r * 1.1, y = 76 + Math.sin(a) * r * 0.9
            if (i === 0)
                ctx.moveTo(x, y)
            else
                ctx.lineTo(x, y)
        }
        ctx.stroke()
        if (scene >= 2) {
            for (var k = 0; k < 8; ++k) {
                var b = k / 8 * 2 * Math.PI
                var rr = 48 + (k === 1 ? pull : 0)
                dot(ctx, 120 + Math.cos(b) * rr * 1.1, 76 + Math.sin(b) * rr * 0.9, k === 1 ? 5 : 3, accent)
            }
        }
    }
    Rectangle {
        x: 206
        y: 12
        width: 62
        height: 22
        radius: 11
        color: demo.scene >= 2 && demo.scene < 5 ? Colors.primary : Colors.controlBackground
        Text {
            anchors.centerIn: parent
            text: "✓"
            color: demo.scene >= 2 && demo.scene < 5 ? "#ffffff" : Colors.textPrimary
        }
    }
    CursorIndicator {
        x: demo.scene === 1 ? 236 : 120 + Math.cos(Math.PI / 4) * (48 + demo.pull) * 1.1
        y: demo.scene === 1 ? 24 : 76 + Math.sin(Math.PI / 4) * (48 + demo.pull) * 0.9
        visible: demo.scene >= 1 && demo.scene <= 4
        pressed: demo.scene === 3 || (demo.scene === 1 && demo.progress > 0.5)
    }
}
