import QtQuick
import FendralBridge
import FendralTheme
import FendralLang

Item {
    id: root
    width: 700
    height: card.height

    readonly property string status: backend ? backend.uploadStatus : ""
    readonly property bool uploading: status === "uploading"

    function applyTheme() { Colors.darkMode = SettingsService.darkMode }
    Component.onCompleted: applyTheme()
    Connections {
        target: SettingsService
        function onDarkModeChanged() { root.applyTheme() }
    }

    function stateColour(card) {
        if (!card.hasImage) return Colors.borderDark
        if (card.saveStatus === "success") return "#22c55e"
        if (card.saveStatus === "error") return "#ef4444"
        if (card.saveStatus === "saving") return Colors.accent
        return Colors.borderDark
    }

    Rectangle {
        id: card
        width: 700
        height: content.height + titleBar.height + 36
        radius: 12
        color: Colors.backgroundSecondary

        Rectangle {
            id: titleBar
            width: parent.width
            height: 46
            radius: 12
            color: Colors.background
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 12; color: parent.color }
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                text: Lang.t("save")
                font.pixelSize: 14
                font.bold: true
                color: Colors.textPrimary
            }
            Rectangle {
                objectName: "cranialSaveClose"
                width: 28; height: 28; radius: 6
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                color: closeArea.containsMouse ? "#ef4444" : "transparent"
                Behavior on color { ColorAnimation { duration: 120 } }
                Text { anchors.centerIn: parent; text: "×"; font.pixelSize: 13; color: closeArea.containsMouse ? "white" : Colors.textSecondary }
                MouseArea { id: closeArea; anchors.fill: parent; hoverEnabled: true; onClicked: backend.requestClose() }
            }
        }

        Column {
            id: content
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 18
            spacing: 16

            Text { text: Lang.t("cranial_save_kamera_cekimleri"); font.pixelSize: 11; font.bold: true; color: Colors.textSecondary }

            Grid {
                columns: 4
                spacing: 10
                Repeater {
                    model: backend ? backend.photoCards : []
                    Rectangle {
                        objectName: "cranialTile_" + modelData.key
                        width: 152; height: 130; radius: 8
                        color: Colors.backgroundSecondary
                        border.width: 2
                        border.color: root.stateColour(modelData)
                        Behavior on border.color { ColorAnimation { duration: 150 } }
                        Column {
                            anchors.fill: parent
                            anchors.margins: 6
                            spacing: 4
                            Rectangle {
                                width: parent.width; height: 96; radius: 4; clip: true
                                color: Colors.background
                                Image {
                                    anchors.fill: parent
                                    visible: modelData.hasImage
                                    source: modelData.imageData
                                    fillMode: Image.PreserveAspectFit
                                    smooth: true
                                }
                                Text {
                                    anchors.centerIn: parent
                                    visible: !modelData.hasImage
                                    text: Lang.t("cranial_save_cekim_yok")
                                    font.pixelSize: 10
                                    color: Colors.textTertiary
                                }
                                Rectangle {
                                    anchors.centerIn: parent
                                    visible: modelData.saveStatus === "saving"
                                    width: 20; height: 20; radius: 10
                                    color: "transparent"
                                    border.width: 2
                                    border.color: Colors.accent
                                    RotationAnimation on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite }
                                }
                            }
                            Text {
                                width: parent.width
                                text: modelData.label
                                font.pixelSize: 11
                                font.bold: true
                                elide: Text.ElideRight
                                horizontalAlignment: Text.AlignHCenter
                                color: !modelData.hasImage ? Colors.textTertiary
                                       : (modelData.saveStatus === "" ? Colors.textSecondary : root.stateColour(modelData))
                            }
                        }
                    }
                }
            }

            Rectangle {
                visible: backend && backend.manualCount > 0
                width: parent.width
                height: manualText.implicitHeight + 16
                radius: 6
                color: Colors.background
                Text {
                    id: manualText
                    anchors.verticalCenter: parent.verticalCenter
                    x: 10
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    readonly property int done: {
                        var cards = backend ? backend.manualCards : []
                        var n = 0
                        for (var i = 0; i < cards.length; ++i) if (cards[i].saveStatus === "success") ++n
                        return n
                    }
                    text: (root.status === "" || root.uploading)
                          ? Lang.t("cranial_save_manual_pending").arg(backend ? backend.manualCount : 0)
                          : Lang.t("cranial_save_manual_done").arg(done).arg(backend ? backend.manualCount : 0)
                    color: root.status === "success" ? "#22c55e" : (root.status === "error" ? "#f59e0b" : Colors.textSecondary)
                }
            }

            Text { text: Lang.t("cranial_save_yerel_kesit_metrikleri"); font.pixelSize: 11; font.bold: true; color: Colors.textSecondary }

            Row {
                spacing: 10
                Repeater {
                    model: backend ? backend.localMetrics : []
                    Rectangle {
                        height: 28; radius: 5
                        width: chip.implicitWidth + 20
                        color: !modelData.available ? Colors.backgroundTertiary
                               : (root.status === "success" ? "#22c55e" : (root.status === "error" ? "#ef4444" : Colors.backgroundTertiary))
                        Text { id: chip; anchors.centerIn: parent; text: Lang.lenText(modelData.mm, 0); font.pixelSize: 12; font.bold: true; color: Colors.textPrimary }
                    }
                }
            }

            Row {
                anchors.right: parent.right
                spacing: 10
                bottomPadding: 6
                Rectangle {
                    objectName: "cranialSaveCancel"
                    visible: !root.uploading
                    height: 36; radius: 7
                    width: cancelText.implicitWidth + 32
                    color: cancelArea.containsMouse ? Colors.surfaceHover : Colors.backgroundTertiary
                    Text { id: cancelText; anchors.centerIn: parent; text: Lang.t("cancel"); font.pixelSize: 13; font.weight: Font.DemiBold; color: Colors.textPrimary }
                    MouseArea { id: cancelArea; anchors.fill: parent; hoverEnabled: true; onClicked: backend.requestClose() }
                }
                Rectangle {
                    objectName: "tutorial.cranialCapture.dialogSaveBtn"
                    height: 36; radius: 7
                    width: saveRow.implicitWidth + 40
                    color: root.status === "error" ? "#dc2626"
                           : root.status === "success" ? "#16a34a"
                           : root.uploading ? Colors.accentDeep
                           : saveArea.containsMouse ? Colors.accentStrong : Colors.accent
                    Row {
                        id: saveRow
                        anchors.centerIn: parent
                        spacing: 8
                        Rectangle {
                            visible: root.uploading
                            width: 14; height: 14; radius: 7
                            anchors.verticalCenter: parent.verticalCenter
                            color: "transparent"; border.width: 2; border.color: "white"
                            RotationAnimation on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite }
                        }
                        Text {
                            text: root.uploading ? Lang.t("saving")
                                  : root.status === "success" ? Lang.t("cranial_save_saved")
                                  : root.status === "error" ? Lang.t("cranial_save_error_retry")
                                  : Lang.t("save")
                            font.pixelSize: 13
                            font.bold: true
                            color: "white"
                        }
                    }
                    MouseArea {
                        id: saveArea
                        anchors.fill: parent
                        hoverEnabled: true
                        enabled: !root.uploading && root.status !== "success"
                        onClicked: backend.requestUpload()
                    }
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Colors.backgroundSecondary
            opacity: root.uploading ? 0.55 : 0.0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 300 } }
        }
    }
}
