import QtQuick
import FendralTheme

// A hand pointer whose tip sits at the item's origin, a pip on the button while pressed and an
// optional caption bar beside it.
Item {
    id: pointer
    width: 1
    height: 1
    property bool pressed: false
    property string caption: ""
    property string button: "left" // "left", "right" or "wheel"

    Canvas {
        id: hand
        x: -6
        y: -1
        width: 22
        height: 26
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = "#ffffff"
            ctx.strokeStyle = "#1e293b"
            ctx.lineWidth = 1.4
            ctx.beginPath()
            ctx.moveTo(6, 1)
            ctx.lineTo(9, 1)
            ctx.lineTo(9, 10)
            ctx.lineTo(18, 12)
            ctx.lineTo(18, 21)
            ctx.lineTo(14, 25)
            ctx.lineTo(7, 25)
            ctx.lineTo(2, 16)
            ctx.lineTo(4, 14)
            ctx.lineTo(6, 16)
            ctx.closePath()
            ctx.fill()
            ctx.stroke()
        }
    }
    Rectangle {
        x: pointer.button === "right" ? 10 : (pointer.button === "wheel" ? 5 : 0)
        y: 20
        width: 8
        height: 8
        radius: 4
        visible: pointer.pressed
        color: Colors.primary
        border.color: "#ffffff"
        border.width: 1
    }
    Rectangle {
        x: 18
        y: -4
        visible: pointer.caption.length > 0
        width: label.implicitWidth + 10
        height: 18
        radius: 4
        color: "#1e293b"
        Text {
            id: label
            anchors.centerIn: parent
            font.pixelSize: 11
            color: "#ffffff"
            text: pointer.caption
        }
    }
}
