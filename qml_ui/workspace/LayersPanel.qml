import QtQuick
import FendralLang
import FendralTheme

// The helmet design's layers over the 3D view: the layer list (a click makes a layer active,
// "+" copies the active one, "×" removes a copy), the symmetry and curvature colour maps of
// the head, and mirror, rotate and scale of the active layer. Reads the context property
// "hsdLayers"; shown while the cranial step is showing and `gate` allows it.
Rectangle {
    id: panel

    readonly property var layers: typeof hsdLayers !== "undefined" ? hsdLayers : null
    property bool gate: true
    property int rotateAxis: 2

    objectName: "workspace.chrome.layers"
    visible: gate && layers !== null && layers.active
    width: 208
    height: content.implicitHeight + 20
    radius: 14
    color: "white"
    opacity: 0.92

    component SmallButton: Rectangle {
        id: button
        property string label
        property color accent: Colors.accentStrong
        property bool selected: false
        signal clicked

        width: Math.max(24, buttonLabel.implicitWidth + 8)
        height: 24
        radius: 6
        color: selected ? accent : (area.containsMouse ? "#f1f5f9" : "white")
        border.color: accent
        border.width: 1

        Text {
            id: buttonLabel
            anchors.centerIn: parent
            text: button.label
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: button.selected ? "white" : button.accent
        }

        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.clicked()
        }
    }

    component Toggle: Row {
        id: toggle
        property string label
        property bool on: false
        signal toggled

        spacing: 8

        Rectangle {
            width: 30
            height: 16
            radius: 8
            color: toggle.on ? Colors.accentStrong : "#cbd5e1"

            Rectangle {
                x: toggle.on ? parent.width - width - 2 : 2
                y: 2
                width: 12
                height: 12
                radius: 6
                color: "white"
            }

            MouseArea {
                anchors.fill: parent
                onClicked: toggle.toggled()
            }
        }

        Text {
            text: toggle.label
            font.pixelSize: 12
            color: "#1f2937"
        }
    }

    Column {
        id: content
        x: 10
        y: 10
        width: panel.width - 20
        spacing: 8

        Item {
            width: parent.width
            height: 24

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: Lang.t("rp_tab_layers")
                font.pixelSize: 13
                font.weight: Font.Bold
                color: "#1f2937"
            }

            SmallButton {
                objectName: "workspace.chrome.layers.add"
                anchors.right: parent.right
                label: "+"
                onClicked: panel.layers.duplicateActive()
            }
        }

        Repeater {
            model: panel.layers ? panel.layers.layers : []

            Rectangle {
                width: content.width
                height: 28
                radius: 6
                color: modelData.active ? "#eff4ff" : "transparent"

                MouseArea {
                    anchors.fill: parent
                    onClicked: panel.layers.setActive(modelData.id)
                }

                Rectangle {
                    x: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    radius: 3
                    color: modelData.color
                }

                Text {
                    x: 26
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 56
                    elide: Text.ElideRight
                    text: modelData.name
                    font.pixelSize: 12
                    font.weight: modelData.active ? Font.DemiBold : Font.Normal
                    color: modelData.active ? Colors.accentStrong : "#1f2937"
                }

                Text {
                    visible: modelData.deletable
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: "×"
                    font.pixelSize: 14
                    color: "#64748b"

                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        onClicked: panel.layers.remove(modelData.id)
                    }
                }
            }
        }

        Toggle {
            objectName: "workspace.chrome.layers.symmetry"
            label: Lang.t("hsd_symmetry_toggle")
            on: panel.layers ? panel.layers.symmetryOn : false
            onToggled: panel.layers.setSymmetryMap(!panel.layers.symmetryOn)
        }

        Toggle {
            label: Lang.t("layers_egrilik_haritasi")
            on: panel.layers ? panel.layers.curvatureOn : false
            onToggled: panel.layers.setCurvatureMap(!panel.layers.curvatureOn)
        }

        Text {
            text: Lang.t("layers_islemler")
            font.pixelSize: 10
            font.weight: Font.Bold
            color: "#64748b"
        }

        Text {
            text: Lang.t("hsd_layers_mirror")
            font.pixelSize: 11
            color: "#1f2937"
        }

        Row {
            spacing: 3

            SmallButton {
                objectName: "workspace.chrome.layers.mirror0"
                label: Lang.t("hsd_layers_sagittal")
                accent: "#e54d4d"
                onClicked: panel.layers.mirror(0)
            }
            SmallButton {
                objectName: "workspace.chrome.layers.mirror1"
                label: Lang.t("hsd_layers_coronal")
                accent: "#3fae5a"
                onClicked: panel.layers.mirror(1)
            }
            SmallButton {
                objectName: "workspace.chrome.layers.mirror2"
                label: Lang.t("hsd_layers_transverse")
                accent: "#3f7fe0"
                onClicked: panel.layers.mirror(2)
            }
        }

        Text {
            text: Lang.t("hsd_layers_rotate")
            font.pixelSize: 11
            color: "#1f2937"
        }

        Row {
            spacing: 4

            Repeater {
                model: ["X", "Y", "Z"]

                SmallButton {
                    label: modelData
                    selected: panel.rotateAxis === index
                    onClicked: panel.rotateAxis = index
                }
            }

            SmallButton {
                label: "−15°"
                onClicked: panel.layers.rotate(panel.rotateAxis, -15)
            }
            SmallButton {
                label: "+15°"
                onClicked: panel.layers.rotate(panel.rotateAxis, 15)
            }
        }

        Text {
            text: Lang.t("hsd_layers_scale")
            font.pixelSize: 11
            color: "#1f2937"
        }

        Row {
            spacing: 4

            SmallButton {
                label: "−"
                onClicked: panel.layers.scale(0.95)
            }
            SmallButton {
                label: "+"
                onClicked: panel.layers.scale(1.05)
            }
        }
    }
}
