import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// The log viewer's main screen: top bar, remote panel and the three tabs. Every value
// comes from the controller "viewer"; this file only lays out and binds.
Pane {
    id: root
    padding: 0
    implicitWidth: 1360
    implicitHeight: 860

    property int tab: 0
    property bool remoteOpen: false

    function showTab(i) { tab = i }
    function previewDark(dark) { Theme.setDarkMode(dark) }

    // The theme is the program's setting; this window has a QML engine (and a Theme) of its own.
    Component.onCompleted: previewDark(SettingsService ? SettingsService.darkMode : false)
    Connections {
        target: SettingsService
        function onDarkModeChanged(dark) { root.previewDark(dark) }
    }
    Binding { target: viewer; property: "language"; value: Lang._language }

    palette.window: Colors.background
    palette.windowText: Colors.textPrimary
    palette.base: Colors.surface
    palette.alternateBase: Colors.surfaceHover
    palette.text: Colors.textPrimary
    palette.button: Colors.controlBackground
    palette.buttonText: Colors.textPrimary
    palette.highlight: Colors.primary
    palette.highlightedText: "white"
    palette.placeholderText: Colors.textTertiary
    palette.mid: Colors.border
    palette.dark: Colors.borderDark
    palette.light: Colors.surface
    background: Rectangle { color: Colors.background }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 54
            color: Colors.surface
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Colors.border }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8
                Column {
                    Layout.maximumWidth: 360
                    Text { text: Lang.t("lv_window_title"); textFormat: Text.PlainText; font.pixelSize: 15; font.weight: Font.DemiBold; color: Colors.textPrimary }
                    Text {
                        objectName: "sourceNames"
                        width: 360
                        text: viewer.sourceNames.length > 0 ? viewer.sourceNames.join(", ") : Lang.t("lv_no_source")
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Colors.textSecondary
                        elide: Text.ElideMiddle
                    }
                }
                Item { width: 12 }
                LvButton { objectName: "openLocalButton"; text: Lang.t("lv_open_local"); primary: true; enabled: !viewer.busy; onClicked: viewer.openLocalFiles() }
                LvButton {
                    objectName: "remoteButton"
                    text: Lang.t("lv_remote")
                    visible: viewer.remoteAvailable
                    checked: root.remoteOpen
                    onClicked: {
                        root.remoteOpen = !root.remoteOpen
                        if (root.remoteOpen && viewer.devices.length === 0)
                            viewer.refreshDevices()
                    }
                }
                LvButton { objectName: "clearButton"; text: Lang.t("lv_clear"); enabled: viewer.recordCount > 0 && !viewer.busy; onClicked: viewer.clearAll() }
                BusyIndicator { Layout.preferredWidth: 24; Layout.preferredHeight: 24; running: viewer.busy || viewer.remoteBusy; visible: running }
                Text {
                    objectName: "statusText"
                    Layout.fillWidth: true
                    text: viewer.status
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Colors.textSecondary
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignRight
                }
                LvButton { text: Lang.t("lv_export_jsonl"); enabled: viewer.records.count > 0; onClicked: viewer.exportFiltered("jsonl") }
                LvButton { text: Lang.t("lv_export_csv"); enabled: viewer.records.count > 0; onClicked: viewer.exportFiltered("csv") }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            LogRemotePanel {
                Layout.preferredWidth: 320
                Layout.fillHeight: true
                visible: root.remoteOpen && viewer.remoteAvailable
                onCloseRequested: root.remoteOpen = false
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 42
                    color: Colors.background
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 16
                        spacing: 6
                        Repeater {
                            model: ["lv_tab_summary", "lv_tab_records", "lv_tab_flow"]
                            LvButton {
                                objectName: "tab" + index
                                text: Lang.t(modelData)
                                checked: root.tab === index
                                onClicked: root.showTab(index)
                            }
                        }
                    }
                }

                StackLayout {
                    id: stack
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: viewer.recordCount > 0
                    currentIndex: root.tab
                    LogSummaryView {
                        onOpenEvent: function(name) { viewer.eventFilter = name; root.showTab(1) }
                        onOpenSession: function(index) { viewer.currentSession = index; root.showTab(2) }
                    }
                    LogRecordsView {
                        objectName: "recordsView"
                        onShowInFlow: function(sourceIndex) { viewer.seekToSource(sourceIndex); root.showTab(2) }
                    }
                    LogFlowView { }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: viewer.recordCount === 0
                    Column {
                        objectName: "emptyState"
                        anchors.centerIn: parent
                        width: Math.min(520, parent.width - 48)
                        spacing: 12
                        Text { width: parent.width; text: Lang.t("lv_empty_title"); textFormat: Text.PlainText; font.pixelSize: 18; font.weight: Font.DemiBold; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; color: Colors.textPrimary }
                        Text { width: parent.width; text: Lang.t("lv_empty_hint"); textFormat: Text.PlainText; font.pixelSize: 13; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.WordWrap; color: Colors.textSecondary }
                        Row {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 8
                            LvButton { text: Lang.t("lv_open_local"); primary: true; enabled: !viewer.busy; onClicked: viewer.openLocalFiles() }
                            LvButton {
                                text: Lang.t("lv_remote")
                                visible: viewer.remoteAvailable
                                onClicked: {
                                    root.remoteOpen = true
                                    if (viewer.devices.length === 0)
                                        viewer.refreshDevices()
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
