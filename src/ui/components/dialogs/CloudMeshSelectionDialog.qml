import QtQuick
import QtQuick.Controls
import FendralBridge
import FendralTheme
import FendralLang

Item {
    id: root
    anchors.fill: parent

    property var selectedRecord: null
    property string filterText: ""
    readonly property var filteredRecords: {
        var all = backend ? backend.meshRecords : []
        if (filterText.length === 0)
            return all
        var needle = filterText.toLowerCase()
        return all.filter(function(r) {
            return r.fileName.toLowerCase().indexOf(needle) >= 0 || r.storagePath.toLowerCase().indexOf(needle) >= 0
        })
    }

    function applyTheme() { Colors.darkMode = SettingsService.darkMode }
    Component.onCompleted: applyTheme()
    Connections {
        target: SettingsService
        function onDarkModeChanged() { root.applyTheme() }
    }
    Connections {
        target: backend
        function onMeshRecordsChanged() { root.selectedRecord = null }
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.45
        MouseArea { anchors.fill: parent; onClicked: backend.doReject() }
    }

    Rectangle {
        id: card
        objectName: "cloudMeshCard"
        width: 820
        height: column.height
        anchors.centerIn: parent
        radius: 12
        color: Colors.cardBackground
        border.width: 1
        border.color: Colors.border
        clip: true
        MouseArea { anchors.fill: parent }

        Column {
            id: column
            width: parent.width

            Rectangle {
                width: parent.width
                height: 52
                radius: 12
                color: Colors.primary
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 12; color: parent.color }

                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    text: backend ? backend.dialogTitle : Lang.t("tut_imp_select_file_title")
                    color: "white"
                    font.pixelSize: 15
                    font.bold: true
                }

                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    Item {
                        width: 22; height: 22
                        visible: backend && backend.isLoading
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle { anchors.fill: parent; radius: 11; color: "transparent"; border.color: Qt.rgba(1, 1, 1, 0.4); border.width: 2 }
                        Rectangle { x: 8; y: 0; width: 6; height: 6; radius: 3; color: "white" }
                        NumberAnimation on rotation { from: 0; to: 360; duration: 800; loops: Animation.Infinite; running: backend && backend.isLoading }
                    }

                    Repeater {
                        model: [{ glyph: "↻", name: "cloudMeshRefresh" }, { glyph: "×", name: "cloudMeshClose" }]
                        Rectangle {
                            objectName: modelData.name
                            width: 28; height: 28; radius: 6
                            visible: modelData.glyph !== "↻" || !(backend && backend.isLoading)
                            color: headerArea.containsMouse ? Qt.rgba(1, 1, 1, 0.2) : "transparent"
                            Text { anchors.centerIn: parent; text: modelData.glyph; color: "white"; font.pixelSize: 14 }
                            MouseArea {
                                id: headerArea
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: {
                                    if (modelData.glyph === "↻") {
                                        root.filterText = ""
                                        filterField.text = ""
                                        backend.requestRefresh()
                                    } else {
                                        backend.doReject()
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Item {
                width: parent.width
                height: 56
                TextField {
                    id: filterField
                    objectName: "cloudMeshFilter"
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.topMargin: 10
                    anchors.bottomMargin: 10
                    placeholderText: Lang.t("cloudmesh_dosya_adi_veya_klasor_yolu")
                    onTextChanged: root.filterText = text
                }
            }

            readonly property var columnWidths: [0, 186, 122, 70, 86, 66]

            Row {
                id: header
                x: 16
                width: parent.width - 32
                height: 34
                Repeater {
                    model: ["cloudmesh_dosya_adi", "cloudmesh_klasor_yol", "cloudmesh_tarih", "size", "cloudmesh_tip", "analysis_status"]
                    Text {
                        width: index === 0 ? header.width - 186 - 122 - 70 - 86 - 66 : column.columnWidths[index]
                        height: 34
                        verticalAlignment: Text.AlignVCenter
                        text: Lang.t(modelData)
                        font.pixelSize: 11
                        font.bold: true
                        color: Colors.textSecondary
                        elide: Text.ElideRight
                    }
                }
            }

            Item {
                width: parent.width
                height: 280

                ListView {
                    id: list
                    objectName: "cloudMeshList"
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    clip: true
                    model: root.filteredRecords
                    delegate: Rectangle {
                        id: rowItem
                        objectName: "cloudMeshRow_" + index
                        width: list.width
                        height: 42
                        readonly property bool selected: root.selectedRecord !== null && root.selectedRecord.meshUuid === modelData.meshUuid
                        color: selected ? Colors.primary : (rowArea.containsMouse ? Colors.surfaceHover : (index % 2 === 0 ? Colors.surface : Colors.background))

                        Row {
                            anchors.fill: parent
                            Text {
                                width: parent.width - 186 - 122 - 70 - 86 - 66
                                anchors.verticalCenter: parent.verticalCenter
                                leftPadding: 6
                                text: modelData.fileName
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                elide: Text.ElideRight
                                color: rowItem.selected ? "white" : Colors.textPrimary
                            }
                            Text {
                                width: 186
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.storagePath
                                font.pixelSize: 11
                                elide: Text.ElideMiddle
                                color: rowItem.selected ? Qt.rgba(1, 1, 1, 0.75) : Colors.textSecondary
                            }
                            Repeater {
                                model: [{ text: modelData.uploadedAt, width: 122 }, { text: modelData.fileSizeMb, width: 70 }, { text: modelData.scanType, width: 86 }]
                                Text {
                                    width: modelData.width
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.text
                                    font.pixelSize: 11
                                    elide: Text.ElideRight
                                    color: rowItem.selected ? Qt.rgba(1, 1, 1, 0.75) : Colors.textSecondary
                                }
                            }
                            Rectangle {
                                width: 66; height: 20; radius: 4
                                anchors.verticalCenter: parent.verticalCenter
                                color: modelData.isProcessed ? "#dcfce7" : "#fef9c3"
                                Text {
                                    anchors.centerIn: parent
                                    text: modelData.status
                                    font.pixelSize: 10
                                    font.bold: true
                                    color: modelData.isProcessed ? "#166534" : "#854d0e"
                                }
                            }
                        }

                        MouseArea {
                            id: rowArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: root.selectedRecord = modelData
                            onDoubleClicked: {
                                root.selectedRecord = modelData
                                backend.doAccept(modelData.cloudUrl, modelData.meshUuid, modelData.storagePath, modelData.fileName)
                            }
                        }
                    }
                }

                Text {
                    anchors.centerIn: parent
                    visible: list.count === 0 && backend && !backend.isLoading
                    text: Lang.t(root.filterText.length > 0 ? "cloudmesh_arama_sonucu_bulunamadi" : "cloudmesh_dosya_bulunamadi")
                    color: Colors.textSecondary
                    font.pixelSize: 12
                }
            }

            Item {
                width: parent.width
                height: 62

                Text {
                    objectName: "cloudMeshStatus"
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: buttons.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: backend ? backend.statusText : ""
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    color: Colors.textSecondary
                }

                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10

                    Rectangle {
                        objectName: "cloudMeshCancel"
                        width: Math.max(80, cancelLabel.implicitWidth + 24); height: 36; radius: 7
                        color: cancelArea.containsMouse ? Colors.buttonHover : Colors.controlBackground
                        Text { id: cancelLabel; anchors.centerIn: parent; text: Lang.t("cancel"); color: Colors.textPrimary; font.pixelSize: 13 }
                        MouseArea { id: cancelArea; anchors.fill: parent; hoverEnabled: true; onClicked: backend.doReject() }
                    }
                    Rectangle {
                        objectName: "cloudMeshChoose"
                        readonly property bool active: root.selectedRecord !== null
                        width: Math.max(80, chooseLabel.implicitWidth + 24); height: 36; radius: 7
                        opacity: active ? 1.0 : 0.5
                        color: Colors.primary
                        Text { id: chooseLabel; anchors.centerIn: parent; text: Lang.t("tut_demo_cloud_select"); color: "white"; font.pixelSize: 13; font.bold: true }
                        MouseArea {
                            anchors.fill: parent
                            enabled: parent.active
                            onClicked: backend.doAccept(root.selectedRecord.cloudUrl, root.selectedRecord.meshUuid,
                                                        root.selectedRecord.storagePath, root.selectedRecord.fileName)
                        }
                    }
                }
            }
        }
    }
}
