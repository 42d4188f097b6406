import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralLang
import FendralTheme

// The selected record explained: chips, explanation, fields, state and the raw record.
Rectangle {
    id: panel
    color: Colors.surface
    signal showInFlow(int sourceIndex)
    readonly property var d: viewer.selectedDetail
    readonly property bool hasRecord: d.index !== undefined

    Rectangle { width: 1; height: parent.height; color: Colors.border }

    Text {
        anchors.centerIn: parent
        visible: !panel.hasRecord
        text: Lang.t("lv_detail_none")
        textFormat: Text.PlainText
        color: Colors.textSecondary
    }

    ScrollView {
        anchors.fill: parent
        anchors.margins: 12
        visible: panel.hasRecord
        clip: true
        contentWidth: availableWidth
        Column {
            width: parent.width
            spacing: 8
            Text { width: parent.width; text: panel.d.title || ""; textFormat: Text.PlainText; font.pixelSize: 15; font.weight: Font.DemiBold; wrapMode: Text.Wrap; color: Colors.textPrimary }
            Flow {
                width: parent.width
                spacing: 4
                LvChip { text: panel.d.categoryLabel || ""; tint: panel.d.categoryColor || "#888" }
                LvChip { text: panel.d.severityLabel || ""; tint: panel.d.severityColor || "#888" }
                LvChip { visible: panel.d.known === false; text: Lang.t("lv_detail_unknown"); tint: "#94a3b8" }
                LvChip { visible: panel.d.legacy === true; text: Lang.t("lv_detail_legacy"); tint: "#94a3b8" }
                LvChip { visible: panel.d.flow === "noise"; text: "noise"; tint: "#94a3b8" }
            }
            Text {
                width: parent.width
                text: (panel.d.time || "") + "  ·  " + (panel.d.event || "") + "  ·  #" + ((panel.d.session || 0) + 1)
                textFormat: Text.PlainText
                font.family: "DejaVu Sans Mono"
                font.pixelSize: 11
                wrapMode: Text.WrapAnywhere
                color: Colors.textSecondary
            }
            LvButton { compact: true; text: Lang.t("lv_detail_show_in_flow"); onClicked: panel.showInFlow(panel.d.index) }

            LvSectionTitle { visible: (panel.d.explain || "").length > 0; text: Lang.t((panel.d.severity || 0) >= 3 ? "lv_possible_cause" : "lv_detail_explain") }
            Text { visible: (panel.d.explain || "").length > 0; width: parent.width; text: panel.d.explain || ""; textFormat: Text.PlainText; wrapMode: Text.WordWrap; font.pixelSize: 12; color: Colors.textPrimary }

            LvSectionTitle { visible: (panel.d.fields || []).length > 0; text: Lang.t("lv_detail_fields") }
            Repeater {
                model: panel.d.fields || []
                Row {
                    width: parent.width
                    Column {
                        width: 150
                        Text { width: 146; text: modelData.label; textFormat: Text.PlainText; font.pixelSize: 12; wrapMode: Text.Wrap; color: Colors.textSecondary }
                        Text { visible: modelData.label !== modelData.key; width: 146; text: modelData.key + (modelData.legacy ? " (legacy)" : ""); textFormat: Text.PlainText; font.family: "DejaVu Sans Mono"; font.pixelSize: 10; color: Colors.textTertiary }
                    }
                    Column {
                        width: parent.width - 150
                        Text { width: parent.width; text: modelData.valueLabel.length > 0 ? modelData.valueLabel : modelData.value; textFormat: Text.PlainText; wrapMode: Text.WrapAnywhere; maximumLineCount: 6; elide: Text.ElideRight; font.pixelSize: 12; color: Colors.textPrimary }
                        Text { visible: modelData.valueLabel.length > 0; width: parent.width; text: modelData.value; textFormat: Text.PlainText; font.family: "DejaVu Sans Mono"; font.pixelSize: 10; color: Colors.textTertiary; wrapMode: Text.WrapAnywhere }
                    }
                }
            }

            LvSectionTitle { visible: (panel.d.state || []).length > 0; text: Lang.t("lv_detail_state") }
            Repeater {
                model: panel.d.state || []
                Row {
                    width: parent.width
                    Text { width: 150; text: modelData.label; textFormat: Text.PlainText; font.pixelSize: 12; color: Colors.textSecondary }
                    Text { width: parent.width - 150; text: modelData.value; textFormat: Text.PlainText; font.pixelSize: 12; wrapMode: Text.WrapAnywhere; color: Colors.textPrimary }
                }
            }

            LvSectionTitle { text: Lang.t("lv_detail_raw") }
            TextArea {
                width: parent.width
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                font.family: "DejaVu Sans Mono"
                font.pixelSize: 11
                text: panel.d.rawJson || ""
            }
        }
    }
}
