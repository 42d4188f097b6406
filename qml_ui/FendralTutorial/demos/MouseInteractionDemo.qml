import QtQuick
import FendralLang

// Camera bindings: left-drag rotates, the wheel zooms, Shift+drag pans, Ctrl+drag dollies.
DemoStage {
    id: demo
    property string mode: "all"
    sceneCount: 4
    sceneMs: 1800
    caption: Lang.t(["tut_demo_mouse_rotate", "tut_demo_mouse_wheel", "tut_demo_mouse_pan", "tut_demo_mouse_dolly"][scene])
    readonly property real swing: Math.sin(progress * Math.PI)
    onDraw: function (ctx) {
        var cx = 140, cy = 74, r = 40, a = 0
        if (scene === 0)
            a = swing * 0.9
        else if (scene === 1)
            r = 40 * (1 + 0.35 * swing)
        else if (scene === 2)
            cx = 140 + 40 * swing
        else
            r = 40 * (1 - 0.3 * swing)
        head(ctx, cx, cy, r, a)
    }
    CursorIndicator {
        x: 200 + (demo.scene === 1 ? 0 : 30 * demo.swing)
        y: 110 - (demo.scene === 0 ? 10 * demo.swing : 0)
        pressed: demo.scene !== 1 && demo.progress > 0.05 && demo.progress < 0.95
        button: demo.scene === 1 ? "wheel" : "left"
        caption: ["", "", "Shift", "Ctrl"][demo.scene]
    }
}
