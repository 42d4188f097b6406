import QtQuick
import FendralBridge
import FendralLang
import FendralTheme
import "../dialogs"

// The chrome over the 3D view: the step rail (back, undo, redo and the steps) across its
// top, the tool bar, the heads-up text and legend, the helmet design's layer, deformity and
// surface push panels, and the slots reserved for the VTK-drawn orientation cube and rotation
// read-out. Only the rectangles
// reported through setChromeOpaqueRects are shown and take the mouse; everything else of
// the view stays with the scene.
Item {
    id: chrome

    readonly property var view: typeof vtkWidget !== "undefined" ? vtkWidget : null
    readonly property bool dark: view ? view.darkMode : false
    readonly property string toolMode: view ? view.activeToolMode : ""
    readonly property bool cubeShown: SettingsService.showNavCube
    readonly property bool hasSteps: typeof workspaceModel !== "undefined" && workspaceModel !== null
    readonly property string stepKey: hasSteps ? workspaceModel.currentStepKey : ""
    property string previousStepKey: ""

    readonly property color panelColour: dark ? Colors.fixed.gray800 : Colors.fixed.white
    readonly property color panelBorder: dark ? Colors.fixed.gray600 : Colors.fixed.gray200
    readonly property color textColour: dark ? Colors.fixed.gray200 : Colors.fixed.gray800

    function rectOf(item) {
        // Both corners are mapped, so an item drawn scaled reports the area it really covers.
        var p = item.mapToItem(chrome, 0, 0)
        var q = item.mapToItem(chrome, item.width, item.height)
        return Qt.rect(Math.floor(p.x), Math.floor(p.y), Math.ceil(q.x - Math.floor(p.x)), Math.ceil(q.y - Math.floor(p.y)))
    }

    function reportLayout() {
        if (!view)
            return
        var rects = []
        var opaque = settingsDialog.opened ? [settingsDialog] : [stepRail, toolBar, hudPanel, legendPanel, patientBar, toolOptions, layersPanel, deformityPanel, regionPushPanel]
        for (var i = 0; i < opaque.length; ++i) {
            var item = opaque[i]
            if (item.visible && item.width > 0 && item.height > 0)
                rects.push(rectOf(item))
        }
        view.setChromeOpaqueRects(rects)
        var cube = rectOf(cubeSlot)
        view.setNavCubeSlot(cube.x, cube.y, cubeShown ? cube.width : 0, cube.height)
        var hud = rectOf(rotationHudSlot)
        view.setHudSlot("rotationHud", hud.x, hud.y, hud.width, hud.height)
    }

    function scheduleLayout() {
        Qt.callLater(reportLayout)
    }

    onWidthChanged: scheduleLayout()
    onHeightChanged: scheduleLayout()

    // The helmet design's surface push takes its tool on entering its step and hands the
    // slice tool back on leaving, once the step change has switched the tools off.
    onStepKeyChanged: {
        const left = previousStepKey
        const entered = stepKey
        previousStepKey = stepKey
        if (left !== "hsd_region_push" && entered !== "hsd_region_push")
            return
        Qt.callLater(function() {
            if (typeof regionPush === "undefined" || regionPush === null)
                return
            if (left === "hsd_region_push")
                regionPush.deactivate()
            if (entered === "hsd_region_push")
                regionPush.activate()
        })
    }
    onCubeShownChanged: scheduleLayout()
    Component.onCompleted: scheduleLayout()

    component ToolButton: Rectangle {
        id: button
        property string mode
        property string textKey
        property bool checked: chrome.toolMode === mode
        signal toggled(bool on)

        objectName: "workspace.chrome.tool." + mode
        width: buttonText.implicitWidth + 16
        height: 32
        radius: 8
        color: checked ? Colors.accent : (hover.containsMouse ? (chrome.dark ? Colors.fixed.gray700 : Colors.fixed.gray100) : "transparent")

        Text {
            id: buttonText
            anchors.centerIn: parent
            text: Lang.t(button.textKey)
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: button.checked ? Colors.fixed.white : chrome.textColour
        }

        MouseArea {
            id: hover
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.toggled(!button.checked)
        }
    }

    // Above the view when the chrome covers the workspace's strip over it.
    Toolbar {
        id: stepRail
        objectName: "tutorial.workspace.stepRail"
        visible: chrome.hasSteps
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: visible ? 52 : 0
        onVisibleChanged: chrome.scheduleLayout()
        onWidthChanged: chrome.scheduleLayout()
    }

    PatientBar {
        id: patientBar
        anchors.right: parent.right
        anchors.top: stepRail.bottom
        anchors.margins: 8
        color: chrome.panelColour
        border.color: chrome.panelBorder
        textColour: chrome.textColour
        onWidthChanged: chrome.scheduleLayout()
    }

    Rectangle {
        id: toolBar
        objectName: "workspace.chrome.toolbar"
        // Centred in the part of the view the docked tool panel leaves free, so it does not
        // cover the panel's first controls; otherwise centred in the width left of the patient
        // chip, and drawn smaller when it is wider than that, so it covers neither the chip nor
        // cuts a button off at the view's edge.
        readonly property real freeWidth: chrome.width - (chrome.view ? chrome.view.dockRightInset : 0)
        readonly property real chipLeft: chrome.width - patientBar.width - 16
        readonly property bool fitsFreeWidth: width + 16 <= freeWidth && (freeWidth + width) / 2 <= chipLeft
        x: Math.round(fitsFreeWidth ? (freeWidth - width) / 2 : (chipLeft - width) / 2)
        scale: width > 0 && !fitsFreeWidth ? Math.min(1, (chipLeft - 8) / width) : 1
        transformOrigin: Item.Top
        onScaleChanged: chrome.scheduleLayout()
        anchors.top: stepRail.bottom
        anchors.topMargin: 8
        width: toolRow.implicitWidth + 12
        height: 44
        radius: 12
        color: chrome.panelColour
        border.color: chrome.panelBorder
        border.width: 1
        onWidthChanged: chrome.scheduleLayout()
        onXChanged: chrome.scheduleLayout()

        Row {
            id: toolRow
            anchors.centerIn: parent
            spacing: 2

            ToolButton { mode: "angle"; textKey: "chrome_tool_angle"; onToggled: on => chrome.view.setAngleMeasurementEnabled(on) }
            ToolButton { mode: "distance"; textKey: "chrome_tool_distance"; onToggled: on => chrome.view.setDistanceMeasurementEnabled(on) }
            ToolButton { mode: "perimeter"; textKey: "chrome_tool_perimeter"; onToggled: on => chrome.view.setPerimeterMeasurementEnabled(on) }
            ToolButton { mode: "volume"; textKey: "chrome_tool_volume"; onToggled: on => chrome.view.setVolumeMeasurementEnabled(on) }
            ToolButton { mode: "smooth"; textKey: "chrome_tool_smooth"; onToggled: on => chrome.view.setLocalSmoothEnabled(on) }
            ToolButton { mode: "remesh"; textKey: "chrome_tool_remesh"; onToggled: on => chrome.view.setLocalRemeshEnabled(on) }
            ToolButton { mode: "inflate"; textKey: "chrome_tool_inflate"; onToggled: on => chrome.view.setLocalInflateEnabled(on) }
            ToolButton { mode: "cleanup"; textKey: "chrome_tool_cleanup"; onToggled: on => chrome.view.setManualCleanupEnabled(on) }
            ToolButton { mode: "lassocleanup"; textKey: "chrome_tool_lasso_cleanup"; onToggled: on => chrome.view.setLassoCleanupEnabled(on) }
            ToolButton { mode: "defeature"; textKey: "chrome_tool_defeature"; onToggled: on => chrome.view.setDefeatureEnabled(on) }
            ToolButton {
                mode: "bodypreview"
                textKey: "chrome_body_preview"
                visible: chrome.view ? chrome.view.bodyPreviewAvailable : false
                checked: chrome.view ? chrome.view.bodyPreviewVisible : false
                onToggled: on => chrome.view.setBodyPreviewVisible(on)
                onVisibleChanged: chrome.scheduleLayout()
            }
        }
    }

    ToolOptionsPanel {
        id: toolOptions
        objectName: "workspace.chrome.options"
        anchors.horizontalCenter: toolBar.horizontalCenter
        anchors.top: toolBar.bottom
        anchors.topMargin: 8
        view: chrome.view
        mode: chrome.toolMode
        color: chrome.panelColour
        border.color: chrome.panelBorder
        border.width: 1
        textColour: chrome.textColour
        onVisibleChanged: chrome.scheduleLayout()
        onHeightChanged: chrome.scheduleLayout()
        onXChanged: chrome.scheduleLayout()
    }

    Item {
        id: cubeSlot
        x: 12
        y: toolBar.y + toolBar.height + 12
        width: 128
        height: 128
    }

    Item {
        id: rotationHudSlot
        x: chrome.width - width - 12 - (chrome.view ? chrome.view.dockRightInset : 0)
        y: toolBar.y + toolBar.height + 12
        width: 128
        height: 128
        onXChanged: chrome.scheduleLayout()
    }

    Rectangle {
        id: hudPanel
        objectName: "workspace.chrome.statistics"
        x: 12
        y: cubeSlot.y + cubeSlot.height + 8
        visible: hudText.text.length > 0
        width: hudText.implicitWidth + 16
        height: hudText.implicitHeight + 12
        radius: 8
        color: Qt.rgba(0.06, 0.09, 0.16, 0.35)
        onVisibleChanged: chrome.scheduleLayout()
        onWidthChanged: chrome.scheduleLayout()
        onHeightChanged: chrome.scheduleLayout()

        Text {
            id: hudText
            anchors.centerIn: parent
            text: chrome.view ? chrome.view.hudInfoText : ""
            textFormat: Text.StyledText
            color: "white"
            style: Text.Outline
            styleColor: "#0f172a"
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }

    Rectangle {
        id: legendPanel
        x: 12
        y: hudPanel.visible ? hudPanel.y + hudPanel.height + 8 : hudPanel.y
        readonly property string title: chrome.view ? chrome.view.hudLegendTitle : ""
        visible: title.length > 0
        width: legendColumn.implicitWidth + 20
        height: legendColumn.implicitHeight + 16
        radius: 10
        color: chrome.panelColour
        border.color: chrome.panelBorder
        border.width: 1
        onVisibleChanged: chrome.scheduleLayout()
        onWidthChanged: chrome.scheduleLayout()
        onHeightChanged: chrome.scheduleLayout()
        onYChanged: chrome.scheduleLayout()

        Column {
            id: legendColumn
            anchors.centerIn: parent
            spacing: 4

            Text {
                text: Lang.t(legendPanel.title) || legendPanel.title
                font.pixelSize: 12
                font.weight: Font.Bold
                color: chrome.textColour
            }

            Repeater {
                model: chrome.view ? chrome.view.hudLegendRows : []

                Row {
                    spacing: 6
                    opacity: modelData.on ? 1.0 : 0.3

                    Rectangle {
                        width: 14
                        height: 4
                        radius: 2
                        anchors.verticalCenter: parent.verticalCenter
                        color: modelData.color
                    }

                    Text {
                        text: modelData.label
                        font.pixelSize: 12
                        color: chrome.textColour

                        MouseArea {
                            anchors.fill: parent
                            onClicked: chrome.view.toggleHudLegendRow(modelData.key)
                        }
                    }
                }
            }
        }
    }

    // The helmet design's layers, while its cranial step shows: centred on the view's left
    // side, but never over the statistics and the legend above it.
    LayersPanel {
        id: layersPanel
        readonly property real clearTop: legendPanel.visible ? legendPanel.y + legendPanel.height + 8
                                       : hudPanel.visible ? hudPanel.y + hudPanel.height + 8
                                       : cubeSlot.y + cubeSlot.height + 8
        x: 12
        y: Math.max(clearTop, (parent.height - height) / 2)
        onVisibleChanged: chrome.scheduleLayout()
        onHeightChanged: chrome.scheduleLayout()
        onYChanged: chrome.scheduleLayout()
    }

    // The helmet design's surface push, at the view's right edge in its step.
    RegionPushPanel {
        id: regionPushPanel
        stepKey: chrome.stepKey
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        onVisibleChanged: chrome.scheduleLayout()
        onHeightChanged: chrome.scheduleLayout()
    }

    // The helmet design's deformity step: over the view below the step rail, which stays usable.
    DeformityPanel {
        id: deformityPanel
        stepKey: chrome.stepKey
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: stepRail.bottom
        anchors.bottom: parent.bottom
        onVisibleChanged: chrome.scheduleLayout()
    }

    // Over everything while open; the view then keeps none of the mouse.
    SettingsDialog {
        id: settingsDialog
        objectName: "settingsDialog"
        anchors.fill: parent
        onOpenedChanged: chrome.scheduleLayout()
    }
}
