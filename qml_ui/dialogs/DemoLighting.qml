import QtQuick
import FendralTheme

// Preview of the lighting values on a shaded ball: key and fill light set the brightness,
// warmth tints it, ambient lifts the shadow side and specular adds a highlight.
Item {
    property var settings: null

    readonly property real key: settings ? settings.lightIntensity / 100 : 0.75
    readonly property real fill: settings ? settings.fillLightRatio / 100 : 0.4
    readonly property real warmth: settings ? settings.warmth / 100 : 0.5
    readonly property real ambient: settings ? settings.ambient / 100 : 0.3
    readonly property real diffuse: settings ? settings.diffuse / 100 : 0.7
    readonly property real specular: settings ? settings.specular / 100 : 0.15
    readonly property real shine: settings ? settings.specularPower / 100 : 0.4

    function tone(level) {
        var l = Math.max(0, Math.min(1, level))
        var tint = (warmth - 0.5) * 0.3
        return Qt.rgba(Math.min(1, l * (1 + tint)), l, Math.min(1, l * (1 - tint)), 1)
    }

    implicitWidth: 96
    implicitHeight: 96

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0.0; color: tone(ambient + diffuse * key) }
            GradientStop { position: 1.0; color: tone(ambient + diffuse * key * fill * 0.6) }
        }
    }
    Rectangle {
        x: parent.width * 0.25
        y: parent.height * 0.18
        width: parent.width * (0.3 - 0.18 * shine)
        height: width
        radius: width / 2
        color: "white"
        opacity: specular
    }
}
