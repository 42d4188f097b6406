import QtQuick
import FendralLang
import FendralTheme

// The helmet design's deformity step over the 3D view: a dimmed layer that keeps the clicks
// from the scene and a card with the head's CVAI and cephalic index, the four deformity
// groups (the suggested one marked) and Confirm / Cancel. Reads the context properties
// "cranialDeformity" and "workspaceModel"; shown while the step is "hsd_deformity".
Rectangle {
    id: overlay

    readonly property var deformity: typeof cranialDeformity !== "undefined" ? cranialDeformity : null
    readonly property var steps: typeof workspaceModel !== "undefined" ? workspaceModel : null
    property string stepKey: ""

    objectName: "workspace.chrome.deformity"
    visible: deformity !== null && stepKey === "hsd_deformity"
    color: Qt.rgba(0.06, 0.09, 0.16, 0.45)

    onVisibleChanged: {
        if (visible && deformity)
            deformity.refresh()
    }

    function percentText(value) {
        return deformity && deformity.valid ? Lang.num(value, 1) + " %" : "\u2014"
    }

    // Swallows the clicks that miss the card.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    component Button: Rectangle {
        id: button
        property string label
        property bool primary: false
        property bool enabledState: true
        signal clicked

        width: Math.max(110, buttonLabel.implicitWidth + 28)
        height: 36
        radius: 8
        opacity: enabledState ? 1.0 : 0.45
        color: primary ? Colors.accentStrong : "white"
        border.color: primary ? Colors.accentStrong : "#cbd5e1"
        border.width: 1

        Text {
            id: buttonLabel
            anchors.centerIn: parent
            text: button.label
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: button.primary ? "white" : "#1e293b"
        }

        MouseArea {
            anchors.fill: parent
            enabled: button.enabledState
            onClicked: button.clicked()
        }
    }

    component Measure: Column {
        id: measure
        property string label
        property string value
        property bool raised: false

        spacing: 2

        Text {
            text: measure.label
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: "#64748b"
        }

        Text {
            objectName: measure.objectName + ".value"
            text: measure.value
            font.pixelSize: 24
            font.weight: Font.Bold
            color: measure.raised ? "#b45309" : "#0f172a"
        }
    }

    Rectangle {
        id: card
        objectName: "workspace.chrome.deformity.card"
        anchors.centerIn: parent
        width: Math.min(760, parent.width - 32)
        height: content.implicitHeight + 40
        radius: 14
        color: "white"

        Column {
            id: content
            x: 20
            y: 20
            width: card.width - 40
            spacing: 14

            Text {
                text: Lang.t("def_title")
                font.pixelSize: 18
                font.weight: Font.Bold
                color: "#0f172a"
            }

            Row {
                spacing: 40

                Measure {
                    objectName: "workspace.chrome.deformity.cvai"
                    label: "CVAI"
                    value: overlay.percentText(overlay.deformity ? overlay.deformity.cvai : 0)
                    raised: overlay.deformity !== null && overlay.deformity.valid && overlay.deformity.cvai >= 3.5
                }

                Measure {
                    objectName: "workspace.chrome.deformity.ci"
                    label: Lang.t("def_ci")
                    value: overlay.percentText(overlay.deformity ? overlay.deformity.ci : 0)
                    raised: overlay.deformity !== null && overlay.deformity.valid
                            && (overlay.deformity.ci >= 85 || overlay.deformity.ci < 75)
                }
            }

            Text {
                objectName: "workspace.chrome.deformity.normal"
                visible: overlay.deformity !== null && overlay.deformity.valid && overlay.deformity.predictedGroup === 0
                width: content.width
                wrapMode: Text.WordWrap
                text: Lang.t("def_normal_note")
                font.pixelSize: 12
                color: "#166534"
            }

            Grid {
                columns: 2
                spacing: 10

                Repeater {
                    model: [
                        { group: 1, title: "def_g1", description: "def_g1_desc" },
                        { group: 2, title: "def_g2", description: "def_g2_desc" },
                        { group: 3, title: "def_g3", description: "def_g3_desc" },
                        { group: 4, title: "def_g4", description: "def_g4_desc" }
                    ]

                    Rectangle {
                        id: option
                        readonly property int group: modelData.group
                        readonly property bool selected: overlay.deformity !== null && overlay.deformity.selectedGroup === group
                        readonly property bool suggested: overlay.deformity !== null && overlay.deformity.predictedGroup === group

                        objectName: "workspace.chrome.deformity.group" + group
                        width: (content.width - 10) / 2
                        height: Math.max(78, optionText.implicitHeight + 24)
                        radius: 10
                        color: selected ? "#eef4ff" : "white"
                        border.color: selected ? Colors.accentStrong : (suggested ? "#fdba74" : "#e2e8f0")
                        border.width: selected || suggested ? 2 : 1

                        Column {
                            id: optionText
                            x: 12
                            y: 12
                            width: option.width - 24
                            spacing: 4

                            Row {
                                spacing: 8

                                Text {
                                    text: Lang.t(modelData.title)
                                    font.pixelSize: 14
                                    font.weight: Font.DemiBold
                                    color: "#0f172a"
                                }

                                Rectangle {
                                    objectName: "workspace.chrome.deformity.badge" + option.group
                                    visible: option.suggested
                                    width: badgeText.implicitWidth + 10
                                    height: 18
                                    radius: 9
                                    color: "#fff7ed"
                                    border.color: "#fdba74"

                                    Text {
                                        id: badgeText
                                        anchors.centerIn: parent
                                        text: Lang.t("def_recommended")
                                        font.pixelSize: 10
                                        font.weight: Font.Bold
                                        color: "#c2410c"
                                    }
                                }
                            }

                            Text {
                                width: optionText.width
                                wrapMode: Text.WordWrap
                                text: Lang.t(modelData.description)
                                font.pixelSize: 12
                                color: "#475569"
                            }
                        }

                        MouseArea {
                            anchors.fill: parent
                            onClicked: overlay.deformity.select(option.group)
                        }
                    }
                }
            }

            Row {
                anchors.right: parent.right
                spacing: 10

                Button {
                    objectName: "workspace.chrome.deformity.cancel"
                    label: Lang.t("def_cancel")
                    onClicked: if (overlay.steps) overlay.steps.prevStep()
                }

                Button {
                    objectName: "workspace.chrome.deformity.confirm"
                    label: Lang.t("def_confirm")
                    primary: true
                    enabledState: overlay.deformity !== null && overlay.deformity.selectedGroup >= 0
                    onClicked: if (overlay.steps) overlay.steps.nextStep()
                }
            }
        }
    }
}
