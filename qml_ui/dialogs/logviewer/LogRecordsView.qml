import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralLang
import FendralTheme

// The records table with its filters, and the detail of the selected record.
Item {
    id: view
    signal showInFlow(int sourceIndex)

    function selectRow(row) {
        var count = viewer.records.count
        if (count === 0)
            return
        row = Math.max(0, Math.min(count - 1, row))
        table.currentIndex = row
        table.positionViewAtIndex(row, ListView.Contain)
        viewer.selectedIndex = viewer.records.sourceIndex(row)
    }

    Connections {
        target: viewer
        function onSelectionChanged() {
            if (viewer.selectedIndex < 0)
                return
            var row = viewer.records.rowForSource(viewer.selectedIndex)
            if (row >= 0 && viewer.records.sourceIndex(row) === viewer.selectedIndex && row !== table.currentIndex) {
                table.currentIndex = row
                table.positionViewAtIndex(row, ListView.Center)
            }
        }
        function onFilterChanged() {
            var row = viewer.selectedIndex >= 0 ? viewer.records.rowForSource(viewer.selectedIndex) : -1
            table.currentIndex = row
            if (row >= 0)
                table.positionViewAtIndex(row, ListView.Contain)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The filters keep their widths and wrap onto a second line where the window (or the
        // server panel beside them) leaves too little room for one.
        Flow {
            id: filters
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 6
            Layout.bottomMargin: 6
            spacing: 8

            TextField {
                id: search
                objectName: "searchField"
                width: 260
                placeholderText: Lang.t("lv_search_ph")
                text: viewer.searchText
                onTextEdited: searchDelay.restart()
                onAccepted: { searchDelay.stop(); viewer.searchText = text }
                Timer { id: searchDelay; interval: 220; onTriggered: viewer.searchText = search.text }
            }
            ComboBox {
                width: 150
                textRole: "label"
                valueRole: "key"
                model: [{ key: "", label: Lang.t("lv_all_categories") }].concat(viewer.categories)
                currentIndex: Math.max(0, indexOfValue(viewer.categoryFilter))
                onActivated: viewer.categoryFilter = currentValue
            }
            ComboBox {
                width: 130
                textRole: "text"
                valueRole: "value"
                model: viewer.severities.map(function(s) { return { value: s.value, text: "≥ " + s.label } })
                currentIndex: Math.max(0, viewer.minSeverity)
                onActivated: viewer.minSeverity = currentValue
            }
            ComboBox {
                width: 200
                textRole: "text"
                valueRole: "value"
                model: [{ value: "", text: Lang.t("lv_all_events") }].concat(viewer.eventNames.map(function(n) { return { value: n, text: n } }))
                currentIndex: Math.max(0, indexOfValue(viewer.eventFilter))
                onActivated: viewer.eventFilter = currentValue
                delegate: LvComboDelegate { label: modelData.text; highlighted: ListView.isCurrentItem }
            }
            ComboBox {
                objectName: "sessionCombo"
                width: 230
                textRole: "label"
                valueRole: "index"
                model: [{ index: -1, label: Lang.t("lv_all_sessions") }].concat(viewer.sessions)
                currentIndex: Math.max(0, indexOfValue(viewer.sessionFilter))
                onActivated: viewer.sessionFilter = currentValue
                delegate: LvComboDelegate { label: modelData.label; highlighted: ListView.isCurrentItem }
            }
            CheckBox { text: Lang.t("lv_show_noise"); checked: viewer.showNoise; onToggled: viewer.showNoise = checked }
            Text { objectName: "recordCountText"; height: search.height; verticalAlignment: Text.AlignVCenter; text: Lang.n("lv_count", viewer.recordCount).arg(viewer.records.count).arg(viewer.recordCount); textFormat: Text.PlainText; font.pixelSize: 12; color: Colors.textSecondary }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 28
                    color: Colors.backgroundTertiary
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        Text { width: 170; text: Lang.t("lv_col_time"); textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.DemiBold; color: Colors.textSecondary }
                        Text { width: 110; text: Lang.t("lv_col_category"); textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.DemiBold; color: Colors.textSecondary }
                        Text { width: 70; text: Lang.t("lv_col_severity"); textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.DemiBold; color: Colors.textSecondary }
                        Text { text: Lang.t("lv_col_event"); textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.DemiBold; color: Colors.textSecondary }
                    }
                }
                ListView {
                    id: table
                    objectName: "recordsTable"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    reuseItems: true
                    keyNavigationEnabled: false
                    currentIndex: -1
                    model: viewer.records
                    focus: true
                    ScrollBar.vertical: ScrollBar { }
                    Keys.onPressed: function(event) {
                        var row = table.currentIndex
                        if (event.key === Qt.Key_Down) row += 1
                        else if (event.key === Qt.Key_Up) row -= 1
                        else if (event.key === Qt.Key_PageDown) row += 20
                        else if (event.key === Qt.Key_PageUp) row -= 20
                        else if (event.key === Qt.Key_Home) row = 0
                        else if (event.key === Qt.Key_End) row = viewer.records.count - 1
                        else return
                        event.accepted = true
                        view.selectRow(row)
                    }
                    delegate: Rectangle {
                        width: ListView.view.width
                        height: 26
                        color: model.sourceIndex === viewer.selectedIndex ? Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.20)
                             : model.severity >= 3 ? Qt.rgba(0.86, 0.15, 0.15, Colors.darkMode ? 0.18 : 0.07)
                             : (index % 2 === 0 ? Colors.surface : Colors.surfaceHover)
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 8
                            Text { width: 170; text: model.time; textFormat: Text.PlainText; font.family: "DejaVu Sans Mono"; font.pixelSize: 11; color: Colors.textSecondary; elide: Text.ElideRight }
                            Item { width: 110; height: 18; LvChip { text: model.categoryLabel; tint: model.categoryColor } }
                            Text { width: 70; text: model.severityLabel; textFormat: Text.PlainText; font.pixelSize: 11; font.weight: model.severity >= 2 ? Font.DemiBold : Font.Normal; color: model.severity >= 2 ? model.severityColor : Colors.textSecondary }
                            Text { width: table.width - 366; text: model.title; textFormat: Text.PlainText; font.pixelSize: 12; elide: Text.ElideRight; color: Colors.textPrimary }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: { table.forceActiveFocus(); view.selectRow(index) }
                            onDoubleClicked: view.showInFlow(model.sourceIndex)
                        }
                    }
                }
            }

            LogRecordDetail {
                Layout.preferredWidth: 440
                Layout.minimumWidth: 300
                Layout.fillHeight: true
                onShowInFlow: function(sourceIndex) { view.showInFlow(sourceIndex) }
            }
        }
    }
}
