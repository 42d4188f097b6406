import QtQuick
import FendralTheme

// Covers the shell window while it is smaller than the layout needs. The window fills in
// the texts and the current size; this page has its own engine, so it cannot use Lang.
Rectangle {
    id: overlay

    property string titleText: "Window size too small:"
    property string neededText: "Needed for current config:"
    property string widthLabel: "  Width = "
    property string heightLabel: " Height = "
    property int currentWidth: 0
    property int currentHeight: 0
    readonly property int minUsableWidth: 950
    readonly property int minUsableHeight: 600

    color: Colors.background

    Column {
        anchors.centerIn: parent
        spacing: 6

        Text {
            text: overlay.titleText
            font.family: "DejaVu Sans Mono"
            font.pixelSize: 16
            color: Colors.textPrimary
        }
        Text {
            objectName: "currentSizeLine"
            text: overlay.widthLabel + overlay.currentWidth + overlay.heightLabel + overlay.currentHeight
            font.family: "DejaVu Sans Mono"
            font.pixelSize: 16
            color: Colors.textPrimary
        }
        Item {
            width: 1
            height: 12
        }
        Text {
            text: overlay.neededText
            font.family: "DejaVu Sans Mono"
            font.pixelSize: 16
            color: Colors.textSecondary
        }
        Text {
            objectName: "neededSizeLine"
            text: overlay.widthLabel + overlay.minUsableWidth + overlay.heightLabel + overlay.minUsableHeight
            font.family: "DejaVu Sans Mono"
            font.pixelSize: 16
            color: Colors.textSecondary
        }
    }
}
