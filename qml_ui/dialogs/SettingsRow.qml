import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// One setting: title, tip and badges on the left, its control on the right, optional extra
// content below. The generic controls write straight to the row's property on the settings
// service (on the bridge for the session rows); a panel may replace the control or add
// content for rows that do more than bind.
Item {
    id: settingsRow

    property var row: ({})
    property var bridge: null
    // Replaces the generic control of the row's kind.
    property Component control: null
    // Shown under the row.
    property Component extra: null
    // Options of selects the panel fills: [{ value, text }].
    property var selectOptions: null
    // Replaces the translated tip when not empty.
    property string tipOverride: ""
    // Small live preview shown as a balloon while the row is hovered and for a while after
    // its value changed.
    property Component preview: null

    property bool recentlyChanged: false
    property bool previewShown: false
    property bool completed: false
    readonly property bool previewWanted: preview !== null && (rowHover.hovered || recentlyChanged)

    Component.onCompleted: completed = true
    onValueChanged: {
        if (preview === null || !completed)
            return
        recentlyChanged = true
        recentTimer.restart()
    }
    onPreviewWantedChanged: {
        if (previewWanted) {
            previewCloseTimer.stop()
            previewShown = true
        } else {
            previewCloseTimer.restart()
        }
    }

    readonly property bool partial: row.availability === "partial"
    readonly property var holder: row.session ? bridge : SettingsService
    readonly property bool live: !!row.prop && !!holder
    readonly property var value: live ? holder[row.prop] : row.def
    readonly property string titleText: row.titleKey ? Lang.t(row.titleKey) : row.id
    readonly property string tipText: {
        var tip = tipOverride.length > 0 ? tipOverride : (row.tipKey ? Lang.t(row.tipKey) : "")
        if (partial) {
            var limit = Lang.t(row.limitKey ? row.limitKey : "settings_partial_tip")
            tip = tip.length > 0 ? tip + " — " + limit : limit
        }
        return tip
    }

    function write(v) {
        if (live)
            holder[row.prop] = v
    }

    // Too narrow for the title beside the control.
    readonly property bool stacked: width > 0 && controlLoader.implicitWidth + 180 > width

    objectName: "settingsRow_" + (row.id || "")
    implicitHeight: layout.implicitHeight + 16
    implicitWidth: 480

    ColumnLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        // Title and control side by side; the control moves under the title when the row is
        // too narrow for both (the change drawer beside a small dialog, say).
        GridLayout {
            objectName: "settingsRowGrid"
            Layout.fillWidth: true
            columns: settingsRow.stacked ? 1 : 2
            columnSpacing: 12
            rowSpacing: 6

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        text: settingsRow.titleText
                        color: Colors.textPrimary
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    Badge {
                        visible: !!settingsRow.row.isNew
                        text: Lang.t("settings_new")
                        tint: Colors.accent
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                }
                Text {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: settingsRow.tipText
                    color: Colors.textSecondary
                    font.pixelSize: 11
                    wrapMode: Text.WordWrap
                }
            }

            Loader {
                id: controlLoader
                Layout.alignment: settingsRow.stacked ? Qt.AlignLeft : (Qt.AlignVCenter | Qt.AlignRight)
                sourceComponent: {
                    if (settingsRow.control)
                        return settingsRow.control
                    switch (settingsRow.row.control) {
                    case "segment": return segmentControl
                    case "toggle": return toggleControl
                    case "slider": return sliderControl
                    case "text": return textControl
                    case "select": return selectControl
                    case "readonly": return readonlyControl
                    default: return null
                    }
                }
            }
        }

        Loader {
            Layout.fillWidth: true
            active: settingsRow.extra !== null
            visible: active
            sourceComponent: settingsRow.extra
        }
    }

    HoverHandler {
        id: rowHover
    }

    Timer {
        id: recentTimer
        objectName: "previewRecentTimer"
        interval: 3000
        onTriggered: settingsRow.recentlyChanged = false
    }

    Timer {
        id: previewCloseTimer
        objectName: "previewCloseTimer"
        interval: 180
        onTriggered: settingsRow.previewShown = false
    }

    Rectangle {
        id: balloon
        objectName: "previewBalloon"
        visible: settingsRow.previewShown
        anchors.right: parent.right
        anchors.top: parent.bottom
        anchors.topMargin: -4
        z: 10
        width: previewLoader.implicitWidth + 20
        height: previewLoader.implicitHeight + 20
        radius: 10
        color: Colors.cardBackground
        border.color: Colors.border
        border.width: 1

        Loader {
            id: previewLoader
            anchors.centerIn: parent
            active: settingsRow.previewShown
            sourceComponent: settingsRow.preview
        }
    }

    component Badge: Rectangle {
        property alias text: label.text
        property color tint
        radius: 4
        implicitWidth: label.implicitWidth + 10
        implicitHeight: label.implicitHeight + 4
        color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)
        Text {
            id: label
            anchors.centerIn: parent
            color: parent.tint
            font.pixelSize: 10
            font.weight: Font.DemiBold
        }
    }

    Component {
        id: segmentControl
        Row {
            spacing: 2
            Repeater {
                model: settingsRow.row.options || []
                Rectangle {
                    id: segment
                    readonly property bool selected: String(settingsRow.value) === String(modelData.value)
                    objectName: settingsRow.row.id + "_" + String(modelData.value)
                    width: segmentText.implicitWidth + 20
                    height: Theme.controlHeight - 8
                    radius: 6
                    color: selected ? Colors.accent : (segmentMouse.containsMouse ? Colors.buttonHover : Colors.backgroundSecondary)
                    border.color: selected ? Colors.accent : Colors.border
                    border.width: 1
                    activeFocusOnTab: true

                    function pick() {
                        settingsRow.write(modelData.value)
                    }

                    Keys.onSpacePressed: pick()
                    Keys.onReturnPressed: pick()

                    Text {
                        id: segmentText
                        anchors.centerIn: parent
                        text: Lang.t(modelData.textKey)
                        color: segment.selected ? Colors.fixed.white : Colors.textPrimary
                        font.pixelSize: 12
                    }
                    MouseArea {
                        id: segmentMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: segment.pick()
                    }
                }
            }
        }
    }

    Component {
        id: toggleControl
        Switch {
            objectName: settingsRow.row.id + "Switch"
            checked: !!settingsRow.value
            onToggled: {
                settingsRow.write(checked)
                checked = Qt.binding(function() { return !!settingsRow.value })
            }
        }
    }

    Component {
        id: sliderControl
        RowLayout {
            spacing: 8
            Slider {
                objectName: settingsRow.row.id + "Slider"
                Layout.preferredWidth: 200
                from: settingsRow.row.min
                to: settingsRow.row.max
                stepSize: settingsRow.row.step
                snapMode: Slider.SnapAlways
                value: Number(settingsRow.value)
                onMoved: settingsRow.write(Math.round(value))
            }
            Text {
                Layout.preferredWidth: 52
                horizontalAlignment: Text.AlignRight
                text: String(settingsRow.value) + (settingsRow.row.suffix || "")
                color: Colors.textSecondary
                font.pixelSize: 12
            }
        }
    }

    Component {
        id: textControl
        TextField {
            id: field
            objectName: settingsRow.row.id + "Field"
            implicitWidth: 240
            text: settingsRow.live ? String(settingsRow.value) : ""
            placeholderText: settingsRow.row.placeholderKey ? Lang.t(settingsRow.row.placeholderKey) : ""

            function commit() {
                commitTimer.stop()
                if (text !== String(settingsRow.value))
                    settingsRow.write(text)
            }

            onTextEdited: commitTimer.restart()
            onActiveFocusChanged: if (!activeFocus) commit()
            onEditingFinished: commit()

            Timer {
                id: commitTimer
                interval: 300
                onTriggered: field.commit()
            }
        }
    }

    Component {
        id: selectControl
        ComboBox {
            id: combo
            objectName: settingsRow.row.id + "Select"
            readonly property var choices: {
                if (settingsRow.selectOptions)
                    return settingsRow.selectOptions
                var out = []
                var options = settingsRow.row.options || []
                for (var i = 0; i < options.length; ++i)
                    out.push({ value: options[i].value,
                               text: options[i].textKey ? Lang.t(options[i].textKey) : options[i].text })
                return out
            }
            implicitWidth: 180
            model: choices.map(function(c) { return c.text })
            currentIndex: {
                for (var i = 0; i < choices.length; ++i) {
                    if (String(choices[i].value) === String(settingsRow.value))
                        return i
                }
                return -1
            }
            onActivated: function(index) {
                settingsRow.write(choices[index].value)
                currentIndex = Qt.binding(function() {
                    for (var i = 0; i < combo.choices.length; ++i) {
                        if (String(combo.choices[i].value) === String(settingsRow.value))
                            return i
                    }
                    return -1
                })
            }
        }
    }

    Component {
        id: readonlyControl
        Text {
            objectName: settingsRow.row.id + "Value"
            text: String(settingsRow.value).length === 0 ? "—"
                  : settingsRow.row.productName && bridge ? bridge.productTitle(String(settingsRow.value))
                  : String(settingsRow.value)
            color: Colors.textPrimary
            font.pixelSize: 12
        }
    }
}
