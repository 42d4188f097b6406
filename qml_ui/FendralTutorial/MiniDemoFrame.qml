import QtQuick
import QtQuick.Controls
import FendralTheme

// A small looping illustration of the step, loaded from the module's demos.
Rectangle {
    id: frame
    property string source: ""
    radius: 8
    color: Colors.backgroundTertiary
    clip: true
    Loader {
        id: loader
        anchors.fill: parent
        asynchronous: true
        source: frame.source
        visible: status === Loader.Ready
        onStatusChanged: if (status === Loader.Error) console.warn("[Tutorial] mini-demo load failed:", frame.source)
    }
    BusyIndicator { anchors.centerIn: parent; running: loader.status === Loader.Loading; visible: running }
    Text {
        anchors.centerIn: parent
        visible: frame.source === ""
        text: "\u2014"
        color: Colors.textSecondary
    }
}
