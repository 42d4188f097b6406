import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralLang
import FendralTheme

// The loaded logs at a glance: figures, the most pressing problems and the sessions.
ScrollView {
    id: view
    signal openEvent(string name)
    signal openSession(int index)
    clip: true
    contentWidth: availableWidth

    readonly property var s: viewer.summary

    Column {
        width: view.availableWidth
        padding: 16
        spacing: 14

        // The cards share each row's width and the height of its tallest card.
        GridLayout {
            objectName: "summaryCards"
            width: view.availableWidth - 32
            columns: Math.max(2, Math.floor((width + 10) / 210))
            columnSpacing: 10
            rowSpacing: 10
            LvCard {
                title: Lang.t("lv_card_records")
                value: Number(view.s.records || 0).toLocaleString(Qt.locale(), "f", 0)
                sub: Lang.n("lv_card_sources", view.s.sources || 0).arg(view.s.sources || 0) + ((view.s.skipped || 0) > 0 ? " · " + Lang.n("lv_status_skipped", view.s.skipped).arg(view.s.skipped) : "")
            }
            LvCard { title: Lang.t("lv_card_sessions"); value: String(view.s.sessions || 0); sub: Lang.n("lv_card_launches", view.s.appLaunches || 0).arg(view.s.appLaunches || 0); accent: "#64748b" }
            LvCard { title: Lang.t("lv_card_duration"); value: view.s.totalDuration || "—"; sub: Lang.t("lv_card_avg").arg(view.s.avgDuration || "—"); accent: "#0ea5e9" }
            LvCard { title: Lang.t("lv_card_errors"); value: String(view.s.errors || 0); sub: Lang.n("lv_card_criticals", view.s.criticals || 0).arg(view.s.criticals || 0); accent: "#dc2626"; alert: (view.s.errors || 0) > 0 }
            LvCard { title: Lang.t("lv_card_warnings"); value: String(view.s.warnings || 0); accent: "#f59e0b"; alert: (view.s.warnings || 0) > 0 }
            LvCard { title: Lang.t("lv_card_unclean"); value: String(view.s.unclean || 0); sub: Lang.t("lv_card_unclean_hint"); accent: "#7f1d1d"; alert: (view.s.unclean || 0) > 0 }
            LvCard { title: Lang.t("lv_card_versions"); value: view.s.versions ? view.s.versions : "—"; sub: view.s.oses || ""; accent: "#14b8a6" }
            LvCard { title: Lang.t("lv_card_range"); value: view.s.range || "—"; sub: (view.s.first || "—") + " → " + (view.s.last || "—"); accent: "#a855f7" }
        }

        LvSectionTitle { text: Lang.t("lv_top_problems") }
        Text {
            visible: !view.s.topProblems || view.s.topProblems.length === 0
            text: Lang.t("lv_top_problems_none")
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Colors.textSecondary
        }
        Repeater {
            model: view.s.topProblems || []
            Rectangle {
                width: view.availableWidth - 32
                height: problemColumn.implicitHeight + 16
                radius: Theme.radius
                color: problemMouse.containsMouse ? Colors.surfaceHover : Colors.surface
                border.width: 1
                border.color: Colors.border
                Rectangle { x: 0; width: 4; height: parent.height; radius: 2; color: modelData.severityColor }
                Column {
                    id: problemColumn
                    x: 14; y: 8
                    width: parent.width - 24
                    spacing: 4
                    // A long title wraps below its chip and count rather than running past the row.
                    RowLayout {
                        spacing: 8
                        width: parent.width
                        LvChip { Layout.alignment: Qt.AlignTop; text: modelData.severityLabel; tint: modelData.severityColor }
                        Text { Layout.fillWidth: true; text: modelData.title; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; wrapMode: Text.Wrap; color: Colors.textPrimary }
                        Text { Layout.alignment: Qt.AlignTop; text: Lang.t("lv_problem_count").arg(modelData.count); textFormat: Text.PlainText; font.pixelSize: 12; color: modelData.severityColor }
                    }
                    Text { width: parent.width; text: modelData.event + " · " + Lang.t("lv_problem_last").arg(modelData.lastTime); textFormat: Text.PlainText; font.pixelSize: 11; font.family: "DejaVu Sans Mono"; wrapMode: Text.WrapAnywhere; color: Colors.textSecondary }
                    Text {
                        visible: modelData.explain.length > 0
                        width: parent.width
                        text: Lang.t("lv_possible_cause") + ": " + modelData.explain
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        maximumLineCount: 6
                        elide: Text.ElideRight
                        color: Colors.textPrimary
                    }
                }
                MouseArea { id: problemMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: view.openEvent(modelData.event) }
            }
        }

        LvSectionTitle { text: Lang.t("lv_sessions_title") }
        Repeater {
            model: viewer.sessions
            Rectangle {
                width: view.availableWidth - 32
                height: Math.max(34, sessionFlow.implicitHeight + 16)
                radius: Theme.radius
                color: sessionMouse.containsMouse ? Colors.surfaceHover : Colors.surface
                border.width: 1
                border.color: modelData.unclean ? "#dc2626" : Colors.border
                // The session's facts go on as many lines as the row's width needs: a long
                // version and operating system with every chip does not fit on one at 1280 px.
                Flow {
                    id: sessionFlow
                    objectName: "sessionFacts"
                    anchors.verticalCenter: parent.verticalCenter
                    x: 10
                    width: parent.width - 20
                    spacing: 10
                    Text { text: "#" + (modelData.index + 1); textFormat: Text.PlainText; font.weight: Font.DemiBold; font.pixelSize: 12; color: Colors.textPrimary }
                    Text { text: modelData.start; textFormat: Text.PlainText; font.family: "DejaVu Sans Mono"; font.pixelSize: 11; color: Colors.textSecondary }
                    Text { text: modelData.duration; textFormat: Text.PlainText; font.pixelSize: 12; color: Colors.textPrimary }
                    Text { width: Math.min(implicitWidth, sessionFlow.width); text: (modelData.version.length > 0 ? modelData.version : "—") + (modelData.os.length > 0 ? " · " + modelData.os : ""); textFormat: Text.PlainText; font.pixelSize: 12; wrapMode: Text.Wrap; color: Colors.textPrimary }
                    Text { text: Lang.n("lv_session_records", modelData.count).arg(modelData.count); textFormat: Text.PlainText; font.pixelSize: 12; color: Colors.textSecondary }
                    LvChip { visible: modelData.errors > 0; text: Lang.n("lv_session_errors", modelData.errors).arg(modelData.errors); tint: "#dc2626" }
                    LvChip { visible: modelData.warnings > 0; text: Lang.n("lv_session_warnings", modelData.warnings).arg(modelData.warnings); tint: "#f59e0b" }
                    LvChip { visible: modelData.unclean; text: Lang.t("lv_session_unclean"); tint: "#7f1d1d" }
                    LvChip { visible: modelData["virtual"]; text: Lang.t("lv_session_virtual"); tint: "#94a3b8" }
                }
                MouseArea { id: sessionMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: view.openSession(modelData.index) }
            }
        }
    }
}
