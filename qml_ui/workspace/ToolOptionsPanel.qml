import QtQuick
import QtQuick.Controls
import FendralLang
import FendralTheme

// The settings of the view tool that is on: the brush size and strength of the smoothing
// brush, the size and density of the remesh brush, the size and height of the inflate brush,
// and the box of the volume measurement (one range per axis, as fractions of the mesh's
// extent), and the defeature tool's Apply and Clear. Each panel sends all its values when it
// appears and on every move; the volume box starts from the whole mesh every time it appears.
Rectangle {
    id: panel

    property var view: null
    property string mode: ""
    property color textColour: "black"

    readonly property bool hasOptions: mode === "smooth" || mode === "remesh" || mode === "inflate" || mode === "volume"
                                     || mode === "defeature"

    visible: hasOptions
    width: 280
    height: content.implicitHeight + 20
    radius: 10

    function sendBrush() {
        if (!view)
            return
        if (mode === "smooth") {
            view.setLocalSmoothBrushSize(sizeSlider.value)
            view.setLocalSmoothBrushStrength(strengthSlider.value)
        } else if (mode === "remesh") {
            view.setLocalRemeshBrushSize(sizeSlider.value)
            view.setLocalRemeshTargetDensity(2.0 - densitySlider.value / 100.0 * (2.0 - 0.3))
        } else if (mode === "inflate") {
            view.setLocalInflateBrushSize(sizeSlider.value)
            view.setLocalInflateAmount(amountSlider.value)
        }
    }

    function sendBox() {
        if (view && mode === "volume")
            view.setVolumeRegionBounds(xRange.first.value, xRange.second.value, yRange.first.value,
                                       yRange.second.value, zRange.first.value, zRange.second.value)
    }

    function wholeBox() {
        for (const range of [xRange, yRange, zRange])
            range.setValues(0.0, 1.0)
        sendBox()
    }

    onModeChanged: {
        if (mode === "volume")
            wholeBox()
        else
            sendBrush()
    }

    // Inline components do not see the panel's ids: they take the text colour and report
    // moves through their own members.
    component ValueRow: Row {
        id: row
        property alias caption: label.text
        property alias slider: control
        property int decimals: 0
        property string objectKey
        property color textColour
        signal moved()
        spacing: 8

        Text {
            id: label
            width: 90
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 12
            color: row.textColour
        }
        Slider {
            id: control
            objectName: "workspace.chrome.options." + row.objectKey
            width: 130
            onMoved: row.moved()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 12
            color: row.textColour
            text: control.value.toFixed(row.decimals)
        }
    }

    component AxisRange: Row {
        id: axis
        property alias caption: label.text
        property alias range: control
        property string objectKey
        property color textColour
        signal moved()
        spacing: 8

        Text {
            id: label
            width: 90
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 12
            color: axis.textColour
        }
        RangeSlider {
            id: control
            objectName: "workspace.chrome.options." + axis.objectKey
            width: 160
            from: 0.0
            to: 1.0
            first.value: 0.0
            second.value: 1.0
            first.onMoved: axis.moved()
            second.onMoved: axis.moved()
        }
    }

    Column {
        id: content
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 10
        spacing: 6

        ValueRow {
            id: sizeRow
            textColour: panel.textColour
            onMoved: panel.sendBrush()
            visible: panel.mode === "smooth" || panel.mode === "remesh" || panel.mode === "inflate"
            objectKey: "size"
            caption: Lang.t("chrome_option_brush_size")
            slider.from: 1
            slider.to: 50
            slider.stepSize: 1
            slider.value: 10
        }
        ValueRow {
            id: strengthRow
            textColour: panel.textColour
            onMoved: panel.sendBrush()
            visible: panel.mode === "smooth"
            objectKey: "strength"
            caption: Lang.t("chrome_option_strength")
            decimals: 1
            slider.from: 0
            slider.to: 8
            slider.value: 4
        }
        ValueRow {
            id: densityRow
            textColour: panel.textColour
            onMoved: panel.sendBrush()
            visible: panel.mode === "remesh"
            objectKey: "density"
            caption: Lang.t("chrome_option_density")
            slider.from: 0
            slider.to: 100
            slider.stepSize: 1
            slider.value: 76
        }
        ValueRow {
            id: amountRow
            textColour: panel.textColour
            onMoved: panel.sendBrush()
            visible: panel.mode === "inflate"
            objectKey: "amount"
            caption: Lang.t("chrome_option_amount")
            decimals: 1
            slider.from: -5
            slider.to: 5
            slider.stepSize: 0.1
            slider.value: 1.5
        }
        Text {
            visible: panel.mode === "defeature"
            font.pixelSize: 12
            color: panel.textColour
            text: Lang.t("defeature_hint")
        }
        Row {
            visible: panel.mode === "defeature"
            spacing: 8
            Button {
                objectName: "workspace.chrome.options.defeature.apply"
                text: Lang.t("defeature_apply")
                onClicked: if (panel.view) panel.view.applyDefeature()
            }
            Button {
                objectName: "workspace.chrome.options.defeature.clear"
                text: Lang.t("defeature_clear")
                onClicked: if (panel.view) panel.view.clearDefeature()
            }
        }
        AxisRange {
            id: xRow
            textColour: panel.textColour
            onMoved: panel.sendBox()
            visible: panel.mode === "volume"
            objectKey: "box.x"
            caption: Lang.t("chrome_option_box_x")
        }
        AxisRange {
            id: yRow
            textColour: panel.textColour
            onMoved: panel.sendBox()
            visible: panel.mode === "volume"
            objectKey: "box.y"
            caption: Lang.t("chrome_option_box_y")
        }
        AxisRange {
            id: zRow
            textColour: panel.textColour
            onMoved: panel.sendBox()
            visible: panel.mode === "volume"
            objectKey: "box.z"
            caption: Lang.t("chrome_option_box_z")
        }
    }

    readonly property alias sizeSlider: sizeRow.slider
    readonly property alias strengthSlider: strengthRow.slider
    readonly property alias densitySlider: densityRow.slider
    readonly property alias amountSlider: amountRow.slider
    readonly property alias xRange: xRow.range
    readonly property alias yRange: yRow.range
    readonly property alias zRange: zRow.range
}
