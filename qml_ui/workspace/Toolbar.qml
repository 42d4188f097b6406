import QtQuick
import FendralBridge
import FendralLang
import FendralTheme

// The workspace's top toolbar: back to the welcome screen, undo and redo, and the step
// strip, whose bubbles go to their step. It reads the step model "workspaceModel" only
// through its properties and invokables.
Rectangle {
    id: toolbar

    readonly property var model: (typeof workspaceModel !== "undefined") ? workspaceModel : null
    readonly property bool dark: model ? model.darkMode : false
    readonly property real scaleFactor: Math.max(0.1, Math.min(1, height / 60, width / 380))

    // The accent the user chose in the settings marks the current step.
    readonly property color primaryColour: Colors.accents[SettingsService.accentColor] !== undefined
                                           ? Colors.accents[SettingsService.accentColor] : Colors.accents.blue
    readonly property color doneColour: "#22c55e"
    readonly property color failedColour: "#ef4444"
    readonly property color textColour: dark ? "#e2e8f0" : "#1e293b"
    readonly property color mutedColour: dark ? "#94a3b8" : "#64748b"
    readonly property color lineColour: dark ? "#475569" : "#cbd5e1"
    readonly property color buttonColour: dark ? "#334155" : "#f1f5f9"

    color: dark ? "#1e293b" : "#ffffff"
    implicitHeight: 60
    implicitWidth: 800

    function stepName(index) {
        if (!model || !model.stepNames || index < 0 || index >= model.stepNames.length)
            return ""
        return model.stepNames[index]
    }

    // Which bubbles show their step's name at a naming level: 3 every step (the room each
    // step's name needs); 2 the current step, its neighbours and the last; 1 the current and
    // the last; 0 the current alone.
    function namedAt(index, level) {
        if (!model)
            return false
        if (level >= 3)
            return true
        var current = model.currentStep
        if (index === current)
            return true
        if (level >= 1 && index === model.stepCount - 1)
            return true
        return level >= 2 && (index === current - 1 || index === current + 1)
    }

    function widthAt(index, level) {
        if (!namedAt(index, level))
            return 34 * scaleFactor
        var cap = (model && index === model.stepCount - 1) ? 260 : 220
        return Math.min(cap, Math.max(68, 7 * stepName(index).length + 22)) * scaleFactor
    }

    function stripNeeds(level) {
        var count = model ? model.stepCount : 0
        var total = 0
        for (var i = 0; i < count; ++i)
            total += widthAt(i, level)
        return total + 2 * Math.max(0, count - 1)
    }

    // The most names the strip holds, so every step keeps its bubble inside the toolbar.
    readonly property int nameLevel: {
        for (var level = 2; level > 0; --level) {
            if (stripNeeds(level) <= strip.width)
                return level
        }
        return 0
    }

    function showsName(index) {
        return namedAt(index, nameLevel)
    }

    // "done", "failed" or "" for a step other than the current one. A product that reports
    // its steps' work shows only the steps whose work is done as done; otherwise every
    // earlier step counts as done.
    function stepState(index) {
        if (!model)
            return ""
        if (!model.tracksStepWork)
            return index < model.currentStep ? "done" : ""
        var states = model.stepStates
        return states && index < states.length ? states[index] : ""
    }

    function bubbleColour(index, current) {
        if (index === current)
            return primaryColour
        var state = stepState(index)
        return state === "done" ? doneColour : (state === "failed" ? failedColour : "transparent")
    }

    // Narrower than even the current name alone needs: every bubble shrinks alike.
    function bubbleWidth(index) {
        var needs = stripNeeds(nameLevel)
        var fit = needs > strip.width && needs > 0 ? Math.max(0, strip.width - 2 * Math.max(0, strip.count - 1))
                                                     / (needs - 2 * Math.max(0, strip.count - 1)) : 1
        return widthAt(index, nameLevel) * fit
    }

    // Where the strip has room for every step's name, each step keeps a slot as wide as its
    // name needs, whichever step is current: a bubble that shows or hides its name grows or
    // shrinks inside its slot, so no bubble moves under the pointer when the step changes.
    readonly property bool fixedSlots: stripNeeds(3) <= strip.width

    function slotWidth(index) {
        return fixedSlots ? widthAt(index, 3) : bubbleWidth(index)
    }

    Row {
        id: leftButtons
        anchors.left: parent.left
        anchors.leftMargin: 12 * toolbar.scaleFactor
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8 * toolbar.scaleFactor

        ToolbarButton {
            objectName: "toolbarBackButton"
            label: "←"
            onClicked: if (toolbar.model) toolbar.model.exitRequested()
        }
        ToolbarButton {
            objectName: "toolbarUndoButton"
            label: Lang.t("undo")
            onClicked: if (toolbar.model) toolbar.model.requestUndo()
        }
        ToolbarButton {
            objectName: "toolbarRedoButton"
            label: Lang.t("redo")
            onClicked: if (toolbar.model) toolbar.model.requestRedo()
        }
        // The guided tour and the questions of this workspace.
        ToolbarButton {
            objectName: "tutorial.workspace.helpButton"
            label: "?"
            Accessible.name: Lang.t("tut_help_button_tooltip")
            onClicked: if (toolbar.model) toolbar.model.requestHelp()
        }
    }

    Item {
        id: strip
        objectName: "stepStrip"
        anchors.left: leftButtons.right
        anchors.leftMargin: 16 * toolbar.scaleFactor
        anchors.right: parent.right
        anchors.rightMargin: 12 * toolbar.scaleFactor
        anchors.verticalCenter: parent.verticalCenter
        height: 32 * toolbar.scaleFactor

        readonly property int count: toolbar.model ? toolbar.model.stepCount : 0
        readonly property real slotsWidth: {
            var total = 0
            for (var i = 0; i < count; ++i)
                total += toolbar.slotWidth(i)
            return total
        }
        readonly property real connectorWidth: count > 1 ? Math.max(2, (width - slotsWidth) / (count - 1)) : 0

        Row {
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                objectName: "stepRepeater"
                model: strip.count
                // Each step's slot: its bubble centred in it, the connector's line carried on
                // either side of a bubble narrower than its slot (the pads keep their room at
                // the ends too, so the first and the last bubble stay in their slots).
                delegate: Row {
                    id: step
                    required property int index
                    readonly property int current: toolbar.model ? toolbar.model.currentStep : 0
                    readonly property real pad: Math.max(0, (toolbar.slotWidth(index) - bubble.width) / 2)

                    Rectangle {
                        width: step.pad
                        height: 2
                        anchors.verticalCenter: parent.verticalCenter
                        color: step.index > 0 ? connector.lineColourAfter(step.index - 1) : "transparent"
                    }

                    Rectangle {
                        id: bubble
                        objectName: "stepBubble" + step.index
                        width: toolbar.bubbleWidth(step.index)
                        height: strip.height
                        radius: height / 2
                        readonly property string work: step.index === step.current ? "" : toolbar.stepState(step.index)
                        color: toolbar.bubbleColour(step.index, step.current)
                        border.width: step.index !== step.current && work === "" ? 1 : 0
                        border.color: toolbar.lineColour

                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: if (toolbar.model) toolbar.model.gotoStep(step.index)
                        }

                        Text {
                            objectName: "stepBubbleText" + step.index
                            anchors.fill: parent
                            anchors.leftMargin: 6 * toolbar.scaleFactor
                            anchors.rightMargin: 6 * toolbar.scaleFactor
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            font.pixelSize: Math.max(8, 12 * toolbar.scaleFactor)
                            font.bold: step.index === step.current
                            color: step.index !== step.current && bubble.work === "" ? toolbar.mutedColour : "#ffffff"
                            text: toolbar.showsName(step.index) ? toolbar.stepName(step.index) : String(step.index + 1)
                        }
                    }

                    Rectangle {
                        id: connector
                        function lineColourAfter(index) {
                            return toolbar.stepState(index) === "done" ? toolbar.doneColour : toolbar.lineColour
                        }
                        readonly property bool last: step.index === strip.count - 1
                        width: step.pad + (last ? 0 : strip.connectorWidth)
                        height: 2
                        anchors.verticalCenter: parent.verticalCenter
                        color: last ? "transparent" : lineColourAfter(step.index)
                    }
                }
            }
        }
    }

    component ToolbarButton: Rectangle {
        id: button
        property string label: ""
        signal clicked()

        width: Math.max(36, buttonText.implicitWidth + 20) * toolbar.scaleFactor
        height: 32 * toolbar.scaleFactor
        radius: 8 * toolbar.scaleFactor
        color: area.containsMouse ? Qt.darker(toolbar.buttonColour, 1.08) : toolbar.buttonColour

        Text {
            id: buttonText
            anchors.centerIn: parent
            text: button.label
            color: toolbar.textColour
            font.pixelSize: Math.max(8, 13 * toolbar.scaleFactor)
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }
    }
}
