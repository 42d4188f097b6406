import QtQuick
import FendralLang
import FendralTheme

// Preview of the interface scale: a sample caption and button at the chosen scale.
Column {
    property int percent: 100
    readonly property real factor: percent / 100

    spacing: 6 * factor

    Text {
        text: Lang.t("settings_ui_scale") + " " + percent + "%"
        color: Colors.textPrimary
        font.pixelSize: Math.round(13 * factor)
    }
    Rectangle {
        width: 96 * factor
        height: 28 * factor
        radius: 6 * factor
        color: Colors.accent
        Text {
            anchors.centerIn: parent
            text: Lang.t("settings_done")
            color: Colors.fixed.white
            font.pixelSize: Math.round(12 * factor)
        }
    }
}
