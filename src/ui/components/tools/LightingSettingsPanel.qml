import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralLang

// The lighting panel of the import page. It reads and writes only "backend" (the lighting
// bridge): a slider moved by the user calls the bridge's setter, and the bridge's change
// signals move the sliders back without another write.
Rectangle {
    id: panel
    objectName: "lightingSettingsPanel"

    readonly property bool dark: backend ? backend.darkMode : false
    readonly property color textColour: dark ? "#e2e8f0" : "#1e293b"
    readonly property color secondaryColour: dark ? "#94a3b8" : "#64748b"
    readonly property color borderColour: dark ? "#475569" : "#e2e8f0"

    implicitWidth: 280
    implicitHeight: content.implicitHeight + 24
    color: dark ? "#1e293b" : "#ffffff"

    onImplicitHeightChanged: if (backend) backend.notifyPanelHeight(Math.ceil(implicitHeight))

    component ValueSlider: ColumnLayout {
        id: valueRow
        property string name
        property string labelKey
        property bool active: true
        readonly property int current: backend ? backend[name] : 0

        Layout.fillWidth: true
        spacing: 2
        enabled: active

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: Lang.t(valueRow.labelKey)
                color: panel.textColour
                font.pixelSize: 12
                Layout.fillWidth: true
            }
            Text {
                text: valueRow.current
                color: panel.secondaryColour
                font.pixelSize: 12
            }
        }
        Slider {
            objectName: valueRow.name + "Slider"
            Layout.fillWidth: true
            from: 0
            to: 100
            stepSize: 1
            value: valueRow.current
            onMoved: backend[valueRow.name] = Math.round(value)
        }
    }

    component GroupTitle: Text {
        color: panel.textColour
        font.pixelSize: 13
        font.weight: Font.DemiBold
        Layout.topMargin: 6
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 6

        GroupTitle { text: Lang.t("lighting_group_light") }
        ValueSlider { name: "lightIntensity"; labelKey: "settings_light_intensity" }
        ValueSlider { name: "fillLightRatio"; labelKey: "settings_fill_ratio" }
        ValueSlider { name: "warmth"; labelKey: "settings_warmth" }

        Rectangle { Layout.fillWidth: true; height: 1; color: panel.borderColour }
        GroupTitle { text: Lang.t("lighting_group_material") }
        ValueSlider { name: "ambient"; labelKey: "settings_ambient" }
        ValueSlider { name: "diffuse"; labelKey: "settings_diffuse" }
        ValueSlider { name: "specular"; labelKey: "settings_specular" }
        ValueSlider { name: "specularPower"; labelKey: "shine" }

        Rectangle { Layout.fillWidth: true; height: 1; color: panel.borderColour }
        GroupTitle { text: Lang.t("lighting_group_occlusion") }
        CheckBox {
            id: ssaoBox
            objectName: "ssaoEnabledBox"
            text: Lang.t("settings_ssao")
            checked: backend ? backend.ssaoEnabled : false
            onToggled: {
                backend.ssaoEnabled = checked
                checked = Qt.binding(function() { return backend ? backend.ssaoEnabled : false })
            }
            contentItem: Text {
                leftPadding: ssaoBox.indicator.width + ssaoBox.spacing
                text: ssaoBox.text
                color: panel.textColour
                font.pixelSize: 12
                verticalAlignment: Text.AlignVCenter
            }
        }
        ValueSlider { name: "ssaoRadius"; labelKey: "settings_ssao_radius"; active: backend ? backend.ssaoEnabled : false }

        Button {
            objectName: "resetToDefaultsButton"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: Lang.t("reset_to_defaults")
            onClicked: backend.resetToDefaults()
        }
    }
}
