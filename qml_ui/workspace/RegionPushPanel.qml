import QtQuick
import QtQuick.Controls
import FendralLang
import FendralTheme

// The helmet design's surface push over the 3D view: draw a region, place a push line in
// it, then depth and profile with a live preview, Apply or Clear. Reads the context property
// "regionPush"; shown while the step is "hsd_region_push".
Rectangle {
    id: panel

    readonly property var push: typeof regionPush !== "undefined" ? regionPush : null
    readonly property int stage: push ? push.step : 1
    property string stepKey: ""

    objectName: "workspace.chrome.regionPush"
    visible: push !== null && stepKey === "hsd_region_push"
    width: 240
    height: content.implicitHeight + 24
    radius: 14
    color: "white"
    border.color: "#e2e8f0"
    border.width: 1

    component Button: Rectangle {
        id: button
        property string label
        property bool primary: true
        property bool enabledState: true
        signal clicked

        width: parent ? parent.width : 200
        height: 32
        radius: 8
        opacity: enabledState ? 1.0 : 0.45
        color: primary ? Colors.accentStrong : "white"
        border.color: primary ? Colors.accentStrong : "#cbd5e1"
        border.width: 1

        Text {
            anchors.centerIn: parent
            text: button.label
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: button.primary ? "white" : "#1e293b"
        }

        MouseArea {
            anchors.fill: parent
            enabled: button.enabledState
            onClicked: button.clicked()
        }
    }

    component StageText: Text {
        property bool current: false
        width: parent ? parent.width : 200
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        font.weight: current ? Font.Bold : Font.Normal
        color: current ? Colors.accentStrong : "#64748b"
    }

    Column {
        id: content
        x: 12
        y: 12
        width: panel.width - 24
        spacing: 8

        Text {
            text: Lang.t("rp_title")
            font.pixelSize: 15
            font.weight: Font.Bold
            color: "#0f172a"
        }

        StageText {
            current: panel.stage === 1
            text: Lang.t(panel.stage === 1 ? "rp_s1_draw" : "rp_s1_done")
        }

        Button {
            objectName: "workspace.chrome.regionPush.confirmRegion"
            label: Lang.t("rp_confirm_region")
            enabledState: panel.stage === 1
            onClicked: panel.push.confirmRegion()
        }

        StageText {
            current: panel.stage === 2
            text: Lang.t(panel.stage === 2 ? "rp_s2_draw" : (panel.stage > 2 ? "rp_s2_done" : "rp_s2_idle"))
        }

        Button {
            objectName: "workspace.chrome.regionPush.confirmLine"
            label: Lang.t("rp_confirm_line")
            enabledState: panel.stage === 2
            onClicked: panel.push.confirmLine()
        }

        Text {
            text: Lang.t("rp_params")
            font.pixelSize: 11
            font.weight: Font.Bold
            color: "#64748b"
        }

        Column {
            width: content.width
            spacing: 2
            enabled: panel.stage >= 3
            opacity: enabled ? 1.0 : 0.45

            Text {
                text: Lang.t("rp_depth") + ": " + Lang.lenText(depthSlider.value, 1)
                font.pixelSize: 12
                color: "#1e293b"
            }

            Slider {
                id: depthSlider
                objectName: "workspace.chrome.regionPush.depth"
                width: parent.width
                from: -10.0
                to: 10.0
                value: panel.push ? panel.push.depth : 3.0
                onMoved: panel.push.setDepth(Math.round(value * 10) / 10)
            }

            Text {
                text: Lang.t("rp_profile") + ": " + Lang.num(profileSlider.value, 1)
                font.pixelSize: 12
                color: "#1e293b"
            }

            Slider {
                id: profileSlider
                objectName: "workspace.chrome.regionPush.profile"
                width: parent.width
                from: 0.3
                to: 4.0
                value: panel.push ? panel.push.profile : 1.0
                onMoved: panel.push.setProfile(Math.round(value * 10) / 10)
            }

            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: Lang.t("rp_live_hint")
                font.pixelSize: 11
                color: "#64748b"
            }
        }

        Button {
            objectName: "workspace.chrome.regionPush.apply"
            label: Lang.t("rp_apply")
            enabledState: panel.stage >= 3
            onClicked: panel.push.commit()
        }

        Text {
            width: content.width
            wrapMode: Text.WordWrap
            text: Lang.t("rp_commit_hint")
            font.pixelSize: 11
            color: "#64748b"
        }

        Button {
            objectName: "workspace.chrome.regionPush.clear"
            label: Lang.t("rp_clear")
            primary: false
            onClicked: panel.push.clear()
        }
    }
}
