pragma Singleton
import QtQuick

// Switches the colour and metric tokens every QML screen reads.
QtObject {
    property string density: "comfy"

    readonly property bool compact: density === "compact"
    readonly property int spacing: compact ? 8 : 12
    readonly property int padding: compact ? 12 : 18
    readonly property int controlHeight: compact ? 32 : 38
    readonly property int radius: 8

    function setDarkMode(dark) {
        Colors.darkMode = dark
    }

    function setAccent(name) {
        Colors.accentName = (name === "violet" || name === "teal" || name === "amber" || name === "rose") ? name : "blue"
    }

    function setDensity(name) {
        density = name === "compact" ? "compact" : "comfy"
    }
}
