import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralLang
import FendralTheme

// One session as a list of steps beside the replay player, its state and the mesh view.
Item {
    id: view

    function follow() {
        var row = viewer.flow.rowForSource(viewer.replaySourceIndex)
        if (row >= 0) {
            steps.currentIndex = row
            steps.positionViewAtIndex(row, ListView.Contain)
        }
        canvas.requestPaint()
    }
    Connections {
        target: viewer
        function onReplayChanged() { view.follow() }
        function onCurrentSessionChanged() { view.follow() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8
            Text { text: Lang.t("lv_session"); textFormat: Text.PlainText; color: Colors.textSecondary }
            ComboBox {
                Layout.preferredWidth: 340
                textRole: "label"
                valueRole: "index"
                model: viewer.sessions
                currentIndex: viewer.currentSession
                onActivated: viewer.currentSession = currentValue
                delegate: LvComboDelegate { label: modelData.label; highlighted: ListView.isCurrentItem }
            }
            CheckBox { text: Lang.t("lv_flow_show_noise"); checked: viewer.flowShowNoise; onToggled: viewer.flowShowNoise = checked }
            Item { Layout.fillWidth: true }
            Text { text: Lang.n("lv_flow_steps", viewer.flow.count).arg(viewer.flow.count); textFormat: Text.PlainText; color: Colors.textSecondary }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ListView {
                id: steps
                // The list gives way first: the replay controls keep their whole row.
                Layout.preferredWidth: Math.max(340, Math.min(view.width * 0.46, view.width - transport.implicitWidth - 28))
                Layout.minimumWidth: 340
                Layout.fillHeight: true
                clip: true
                reuseItems: true
                model: viewer.flow
                ScrollBar.vertical: ScrollBar { }
                delegate: Rectangle {
                    readonly property bool problem: model.severity >= 3
                    readonly property bool current: model.sourceIndex === viewer.replaySourceIndex
                    width: ListView.view.width
                    height: 40
                    color: current ? Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.20)
                         : problem ? Qt.rgba(0.86, 0.15, 0.15, Colors.darkMode ? 0.20 : 0.08)
                         : model.beforeError ? Qt.rgba(0.96, 0.62, 0.04, Colors.darkMode ? 0.20 : 0.10) : "transparent"
                    Text {
                        x: 4; width: 64
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignRight
                        text: model.deltaMs >= 0 ? "+" + viewer.formatDuration(model.deltaMs) : ""
                        textFormat: Text.PlainText
                        font.family: "DejaVu Sans Mono"; font.pixelSize: 10
                        color: model.deltaMs > 60000 ? "#f59e0b" : Colors.textTertiary
                    }
                    Rectangle { x: 83; width: 2; height: parent.height; color: Colors.border }
                    Rectangle {
                        readonly property int size: (parent.problem || model.flow === "milestone") ? 12 : 8
                        x: 84 - size / 2; y: (parent.height - size) / 2
                        width: size; height: size; radius: size / 2
                        color: model.severity >= 2 ? model.severityColor : model.categoryColor
                        border.width: parent.current ? 2 : 0
                        border.color: Colors.primary
                    }
                    Column {
                        x: 96
                        width: parent.width - 100
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            width: parent.width
                            text: model.title
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: (parent.parent.problem || model.flow === "milestone") ? Font.DemiBold : Font.Normal
                            color: parent.parent.problem ? model.severityColor : Colors.textPrimary
                            elide: Text.ElideRight
                        }
                        Text {
                            text: model.time + (model.beforeError ? "  ·  " + Lang.t("lv_flow_before_error") : "")
                            textFormat: Text.PlainText
                            font.family: "DejaVu Sans Mono"; font.pixelSize: 10
                            color: model.beforeError ? "#f59e0b" : Colors.textTertiary
                        }
                    }
                    MouseArea { anchors.fill: parent; onClicked: { viewer.pause(); viewer.seekToSource(model.sourceIndex) } }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 420
                Layout.margins: 14
                spacing: 10

                RowLayout {
                    id: transport
                    spacing: 6
                    LvButton { text: "|◀"; enabled: viewer.replayPos > 0; onClicked: viewer.seek(0) }
                    LvButton { text: "◀ " + Lang.t("lv_step_back"); enabled: viewer.replayPos > 0; onClicked: viewer.stepBack() }
                    LvButton { primary: true; text: viewer.playing ? "‖ " + Lang.t("lv_pause") : "▶ " + Lang.t("lv_play"); enabled: viewer.replayLength > 1; onClicked: viewer.togglePlay() }
                    LvButton { text: Lang.t("lv_step_forward") + " ▶"; enabled: viewer.replayPos < viewer.replayLength - 1; onClicked: viewer.stepForward() }
                    Repeater {
                        model: [1, 4, 16]
                        LvButton { compact: true; text: modelData + "×"; checked: viewer.speed === modelData; onClicked: viewer.speed = modelData }
                    }
                    LvButton { compact: true; text: Lang.t("lv_skip_gaps"); checked: viewer.skipGaps; onClicked: viewer.skipGaps = !viewer.skipGaps }
                    Item { Layout.fillWidth: true }
                    Text {
                        text: Lang.t("lv_replay_pos").arg(viewer.replayPos + 1).arg(viewer.replayLength) + "   "
                              + (viewer.replayRecord.elapsed || "") + " / " + (viewer.replayRecord.total || "")
                        textFormat: Text.PlainText
                        font.family: "DejaVu Sans Mono"
                        color: Colors.textSecondary
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 34
                    Item {
                        id: markLayer
                        x: slider.leftPadding + 6
                        width: slider.width - slider.leftPadding - slider.rightPadding - 12
                        height: 10
                        Repeater {
                            model: viewer.replayMarks
                            Rectangle {
                                x: modelData.pos * markLayer.width
                                width: modelData.error ? 3 : 2
                                height: modelData.error ? 10 : 7
                                y: markLayer.height - height
                                color: modelData.color
                            }
                        }
                    }
                    Slider {
                        id: slider
                        y: 10
                        width: parent.width
                        from: 0
                        to: Math.max(1, viewer.replayLength - 1)
                        stepSize: 1
                        snapMode: Slider.SnapAlways
                        value: viewer.replayPos
                        enabled: viewer.replayLength > 1
                        onMoved: viewer.seek(Math.round(value))
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(52, replayTitle.implicitHeight + 16)
                    radius: Theme.radius
                    color: Colors.surface
                    border.width: 1
                    border.color: (viewer.replayRecord.severity || 0) >= 3 ? viewer.replayRecord.severityColor : Colors.border
                    Rectangle {
                        width: 4; height: parent.height; radius: 2
                        color: (viewer.replayRecord.severity || 0) >= 2 ? viewer.replayRecord.severityColor : (viewer.replayRecord.categoryColor || Colors.border)
                    }
                    Column {
                        id: replayTitle
                        x: 14
                        width: parent.width - 20
                        anchors.verticalCenter: parent.verticalCenter
                        Text { width: parent.width; text: viewer.replayRecord.title || ""; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; wrapMode: Text.WrapAtWordBoundaryOrAnywhere; color: Colors.textPrimary }
                        Text { text: (viewer.replayRecord.time || "") + "  ·  " + (viewer.replayRecord.event || ""); textFormat: Text.PlainText; font.family: "DejaVu Sans Mono"; font.pixelSize: 11; color: Colors.textSecondary }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 12

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        LvSectionTitle { text: Lang.t("lv_state_title") }
                        Text { visible: viewer.replayState.length === 0; text: Lang.t("lv_state_empty"); textFormat: Text.PlainText; color: Colors.textSecondary }
                        ListView {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            clip: true
                            model: viewer.replayState
                            // A long value (an operating system, a file path) wraps onto more lines.
                            delegate: Row {
                                width: ListView.view.width
                                bottomPadding: 4
                                Text { width: 140; text: modelData.label; textFormat: Text.PlainText; font.pixelSize: 12; color: Colors.textSecondary; wrapMode: Text.WordWrap }
                                Text { width: parent.width - 140; text: modelData.value; textFormat: Text.PlainText; font.pixelSize: 12; wrapMode: Text.WrapAtWordBoundaryOrAnywhere; font.weight: modelData.alert ? Font.DemiBold : Font.Normal; color: modelData.alert ? "#dc2626" : Colors.textPrimary }
                            }
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        RowLayout {
                            LvSectionTitle { text: Lang.t("lv_mesh_title"); Layout.fillWidth: true }
                            LvButton { compact: true; text: "XY"; checked: viewer.meshPlane === "xy"; onClicked: viewer.meshPlane = "xy" }
                            LvButton { compact: true; text: "XZ"; checked: viewer.meshPlane === "xz"; onClicked: viewer.meshPlane = "xz" }
                        }
                        Text {
                            text: viewer.meshPointTotal === 0 ? Lang.t("lv_mesh_empty") : Lang.n("lv_mesh_count", viewer.meshPointTotal).arg(viewer.meshPoints.length).arg(viewer.meshPointTotal)
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: Colors.textSecondary
                        }
                        Canvas {
                            id: canvas
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            property color gridColor: Colors.border
                            onGridColorChanged: requestPaint()
                            onWidthChanged: requestPaint()
                            onHeightChanged: requestPaint()
                            onPaint: {
                                var ctx = getContext("2d")
                                ctx.reset()
                                var side = Math.min(width, height) - 16
                                if (side <= 0)
                                    return
                                var left = (width - side) / 2
                                var top = (height - side) / 2
                                ctx.strokeStyle = gridColor
                                ctx.lineWidth = 1
                                for (var k = 0; k <= 4; ++k) {
                                    ctx.beginPath(); ctx.moveTo(left + side * k / 4, top); ctx.lineTo(left + side * k / 4, top + side); ctx.stroke()
                                    ctx.beginPath(); ctx.moveTo(left, top + side * k / 4); ctx.lineTo(left + side, top + side * k / 4); ctx.stroke()
                                }
                                var points = viewer.meshPoints
                                var n = points.length
                                var p = Colors.primary
                                for (var i = 0; i < n; ++i) {
                                    if (points[i].last)
                                        continue
                                    ctx.fillStyle = Qt.rgba(p.r, p.g, p.b, 0.15 + 0.6 * i / Math.max(1, n))
                                    ctx.beginPath()
                                    ctx.arc(left + points[i].u * side, top + (1 - points[i].v) * side, 2.5, 0, 2 * Math.PI)
                                    ctx.fill()
                                }
                                if (n > 0) {
                                    var x = left + points[n - 1].u * side
                                    var y = top + (1 - points[n - 1].v) * side
                                    ctx.fillStyle = "#dc2626"
                                    ctx.beginPath(); ctx.arc(x, y, 5, 0, 2 * Math.PI); ctx.fill()
                                    ctx.strokeStyle = "#dc2626"; ctx.lineWidth = 2
                                    ctx.beginPath(); ctx.arc(x, y, 10, 0, 2 * Math.PI); ctx.stroke()
                                }
                                ctx.fillStyle = gridColor
                                ctx.font = "10px sans-serif"
                                ctx.fillText(viewer.meshPlane === "xz" ? "X → / Z ↑" : "X → / Y ↑", left + 4, top + side - 4)
                            }
                        }
                    }
                }
            }
        }
    }
}
