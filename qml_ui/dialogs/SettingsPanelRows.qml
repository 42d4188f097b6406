import QtQuick
import QtQuick.Layouts
import FendralLang
import FendralTheme

// The rows of one settings panel in catalog order under the panel's title. A panel passes
// replacement controls, extra content, select options and tips keyed by row id.
ColumnLayout {
    id: rows

    property var bridge: null
    property var catalog: null
    property int panelIndex: 0
    property var controls: ({})
    property var extras: ({})
    property var selectOptions: ({})
    property var tips: ({})
    property var previews: ({})

    spacing: 0

    Text {
        Layout.bottomMargin: 8
        text: rows.catalog ? Lang.t(rows.catalog.panelTitleKeys[rows.panelIndex]) : ""
        color: Colors.textPrimary
        font.pixelSize: 18
        font.weight: Font.Bold
    }

    Repeater {
        model: rows.catalog ? rows.catalog.rowsOf(rows.panelIndex) : []

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            z: settingRow.previewShown ? 5 : 0

            SettingsRow {
                id: settingRow
                Layout.fillWidth: true
                row: modelData
                bridge: rows.bridge
                control: rows.controls[modelData.id] || null
                extra: rows.extras[modelData.id] || null
                selectOptions: rows.selectOptions[modelData.id] || null
                tipOverride: rows.tips[modelData.id] || ""
                preview: rows.previews[modelData.id] || null
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Colors.border
                opacity: 0.6
            }
        }
    }
}
