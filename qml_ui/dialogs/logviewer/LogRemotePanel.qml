import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralLang
import FendralTheme

// The server's client logs: devices, the dates of one device and the files of one date.
Rectangle {
    id: panel
    color: Colors.surface
    property var picked: ({})
    readonly property int pickedCount: Object.keys(picked).length
    signal closeRequested()

    function sizeText(size) {
        return size > 0 ? "  (" + Math.max(1, Math.round(size / 1024)) + " KB)" : ""
    }

    Connections {
        target: viewer
        function onRemoteChanged() {
            var paths = {}
            for (var i = 0; i < viewer.files.length; ++i)
                paths[viewer.files[i].path] = true
            var kept = {}
            for (var key in panel.picked)
                if (paths[key])
                    kept[key] = true
            if (Object.keys(kept).length !== panel.pickedCount)
                panel.picked = kept
        }
    }

    Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: Colors.border }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            LvSectionTitle { Layout.fillWidth: true; text: Lang.t("lv_remote_title") }
            LvButton { compact: true; text: Lang.t("lv_remote_refresh"); enabled: !viewer.remoteBusy; onClicked: viewer.refreshDevices() }
            LvButton { compact: true; text: "×"; onClicked: panel.closeRequested() }
        }
        Text { Layout.fillWidth: true; text: viewer.remoteStatus; textFormat: Text.PlainText; font.pixelSize: 11; color: Colors.textSecondary; wrapMode: Text.WordWrap }

        Text { text: Lang.t("lv_remote_devices_hdr"); textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.DemiBold; color: Colors.textSecondary }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: viewer.devices
            ScrollBar.vertical: ScrollBar { }
            delegate: Rectangle {
                width: ListView.view.width
                height: 42
                radius: Theme.radius
                color: modelData.id === viewer.remoteDevice ? Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.18)
                     : rowMouse.containsMouse ? Colors.surfaceHover : "transparent"
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    width: parent.width - 16
                    Text { width: parent.width; text: modelData.id; textFormat: Text.PlainText; font.pixelSize: 11; font.family: "DejaVu Sans Mono"; elide: Text.ElideMiddle; color: Colors.textPrimary }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        color: Colors.textTertiary
                        text: modelData.dates < 0 ? "…"
                            : Lang.t("lv_remote_last").arg(modelData.lastDate.length > 0 ? modelData.lastDate : "—")
                              + " · " + Lang.n("lv_remote_dates_n", modelData.dates).arg(modelData.dates)
                              + (modelData.files >= 0 ? " · " + Lang.n("lv_remote_files_n", modelData.files).arg(modelData.files) : "")
                    }
                }
                MouseArea { id: rowMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: viewer.selectDevice(modelData.id) }
            }
        }

        Text { visible: viewer.remoteDevice.length > 0; text: Lang.t("lv_remote_dates_hdr"); textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.DemiBold; color: Colors.textSecondary }
        Flow {
            Layout.fillWidth: true
            visible: viewer.remoteDevice.length > 0
            spacing: 4
            Repeater {
                model: viewer.dates
                LvButton { compact: true; text: modelData.date; checked: modelData.date === viewer.remoteDate; onClicked: viewer.selectDate(modelData.date) }
            }
        }

        Text { visible: viewer.remoteDate.length > 0; text: Lang.t("lv_remote_files_hdr"); textFormat: Text.PlainText; font.pixelSize: 11; font.weight: Font.DemiBold; color: Colors.textSecondary }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: viewer.remoteDate.length > 0
            clip: true
            model: viewer.files
            ScrollBar.vertical: ScrollBar { }
            delegate: CheckBox {
                width: ListView.view.width
                height: 30
                font.pixelSize: 11
                text: modelData.name + panel.sizeText(modelData.size)
                checked: panel.picked[modelData.path] === true
                onClicked: {
                    var next = Object.assign({}, panel.picked)
                    if (next[modelData.path])
                        delete next[modelData.path]
                    else
                        next[modelData.path] = true
                    panel.picked = next
                }
            }
        }
        RowLayout {
            visible: viewer.remoteDate.length > 0
            spacing: 6
            LvButton {
                primary: true
                text: Lang.t("lv_remote_load_selected").arg(panel.pickedCount)
                enabled: panel.pickedCount > 0 && !viewer.busy
                onClicked: viewer.loadRemoteFiles(Object.keys(panel.picked))
            }
            LvButton { text: Lang.t("lv_remote_load_all"); enabled: viewer.files.length > 0 && !viewer.busy; onClicked: viewer.loadRemoteDate() }
        }
    }
}
