import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

Rectangle {
    id: root
    width: 460
    height: 300
    color: "#0f0f1e"
    radius: 2

    readonly property color accent: "#5b8cff"
    readonly property color accentDim: "#2a3a6e"
    readonly property color success: "#4caf7d"
    readonly property color error: "#e05c5c"
    readonly property color textMain: "#e8e8f0"
    readonly property color textDim: "#7070a0"
    readonly property color background2: "#191930"
    readonly property bool failed: downloader.hasError
    readonly property int phase: downloader.phase
    readonly property bool working: !failed && phase >= 1 && phase <= 3
    readonly property var stepLabels: [upd.upd_phase_connecting, upd.upd_phase_downloading,
        upd.upd_phase_extracting, upd.upd_phase_installing, upd.upd_phase_done]

    Rectangle {
        x: -60; y: -60
        width: 260; height: 260
        radius: 130
        opacity: 0.5
        color: root.failed ? "#3a0a0a" : (root.phase === 4 ? "#0a2a1a" : "#0a0a2a")
        Behavior on color { ColorAnimation { duration: 600 } }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 0

        RowLayout {
            spacing: 10
            Rectangle {
                width: 8; height: 8; radius: 4
                color: root.failed ? root.error : (root.phase === 4 ? root.success : root.accent)
                SequentialAnimation on opacity {
                    running: root.working
                    loops: Animation.Infinite
                    NumberAnimation { from: 1; to: 0.3; duration: 700 }
                    NumberAnimation { from: 0.3; to: 1; duration: 700 }
                }
            }
            Text { text: "FENDRAL"; font.pixelSize: 13; font.letterSpacing: 3; font.bold: true; color: root.textMain }
            Item { Layout.fillWidth: true }
            Text { text: "v" + downloader.version; font.pixelSize: 11; color: root.textDim }
        }

        Item { Layout.preferredHeight: 6 }
        Text {
            objectName: "heading"
            font.pixelSize: 18
            font.weight: Font.DemiBold
            text: root.failed ? upd.upd_title_failed : (root.phase === 4 ? upd.upd_title_done : upd.upd_title_loading)
            color: root.failed ? root.error : (root.phase === 4 ? root.success : root.textMain)
        }

        Item { Layout.preferredHeight: 20 }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Repeater {
                model: 5
                delegate: RowLayout {
                    required property int index
                    readonly property bool past: index < root.phase
                    readonly property bool current: index === root.phase
                    Layout.fillWidth: index > 0
                    spacing: 0
                    Rectangle {
                        visible: index > 0
                        Layout.fillWidth: true
                        height: 2
                        color: index <= root.phase ? root.accent : root.accentDim
                        Behavior on color { ColorAnimation { duration: 300 } }
                    }
                    Item {
                        width: 56; height: 48
                        Rectangle {
                            id: circle
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 28; height: 28; radius: 14
                            border.width: 1.5
                            color: root.failed && current ? root.error : (past ? root.accent : (current ? root.accentDim : "#1e1e38"))
                            border.color: root.failed && current ? root.error : (past || current ? root.accent : "#2a2a48")
                            Behavior on color { ColorAnimation { duration: 300 } }
                            Text {
                                anchors.centerIn: parent
                                text: past ? "\u2713" : String(index + 1)
                                font.bold: past
                                font.pixelSize: 11
                                color: index <= root.phase ? root.textMain : root.textDim
                            }
                            Rectangle {
                                anchors.centerIn: parent
                                width: 36; height: 36; radius: 18
                                color: "transparent"
                                border.width: 2
                                border.color: root.accent
                                visible: current && !root.failed && root.phase < 4
                                SequentialAnimation on opacity {
                                    running: current && !root.failed && root.phase < 4
                                    loops: Animation.Infinite
                                    NumberAnimation { from: 0; to: 0.6; duration: 600 }
                                    NumberAnimation { from: 0.6; to: 0; duration: 600 }
                                }
                            }
                        }
                        Text {
                            anchors.top: circle.bottom
                            anchors.topMargin: 4
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: root.stepLabels[index] || ""
                            font.pixelSize: 9
                            font.weight: current ? Font.DemiBold : Font.Normal
                            color: past ? root.accent : (current ? root.textMain : root.textDim)
                            Behavior on color { ColorAnimation { duration: 300 } }
                        }
                    }
                }
            }
        }

        Item { Layout.preferredHeight: 20 }
        Rectangle {
            Layout.fillWidth: true
            height: 6; radius: 3
            color: root.background2
            clip: true
            Rectangle {
                id: fill
                height: parent.height; radius: 3
                width: parent.width * Math.max(0, Math.min(100, downloader.progress)) / 100
                color: root.failed ? root.error : (root.phase === 4 ? root.success : root.accent)
                Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                Rectangle {
                    visible: !root.failed && root.phase < 4
                    anchors.right: parent.right
                    width: 20; height: parent.height
                    opacity: 0.3
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "transparent" }
                        GradientStop { position: 1; color: "white" }
                    }
                }
            }
        }

        Item { Layout.preferredHeight: 8 }
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "status"
                Layout.fillWidth: true
                text: downloader.status
                font.pixelSize: 11
                color: root.failed ? root.error : root.textDim
                wrapMode: Text.WordWrap
            }
            Text {
                visible: root.phase === 1 || root.phase === 2
                text: downloader.progress + "%"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: root.accent
            }
        }

        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 10
            Rectangle {
                objectName: "closeButton"
                width: 90; height: 34; radius: 6
                color: closeArea.containsMouse ? "#252540" : "#1a1a34"
                border.color: "#2a2a50"; border.width: 1
                Text {
                    anchors.centerIn: parent
                    text: downloader.isFinished ? upd.upd_btn_close : upd.upd_btn_cancel
                    font.pixelSize: 12
                    color: root.textDim
                }
                MouseArea {
                    id: closeArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: downloader.isFinished ? downloader.close() : downloader.cancel()
                }
            }
            Rectangle {
                visible: root.phase === 4
                width: 130; height: 34; radius: 6
                color: appArea.containsMouse ? "#7aaaff" : root.accent
                Text { anchors.centerIn: parent; text: upd.upd_btn_open_app; font.pixelSize: 12; font.weight: Font.Medium; color: "white" }
                MouseArea { id: appArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: downloader.openInstalledApp() }
            }
            Rectangle {
                visible: root.phase === 4
                width: 120; height: 34; radius: 6
                color: folderArea.containsMouse ? "#7aaaff" : root.accent
                Text { anchors.centerIn: parent; text: upd.upd_btn_open_folder; font.pixelSize: 12; font.weight: Font.Medium; color: "white" }
                MouseArea { id: folderArea; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: downloader.openInstallDir() }
            }
        }
    }
}
