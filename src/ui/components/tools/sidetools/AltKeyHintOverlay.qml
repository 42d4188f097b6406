import QtQuick
import FendralTheme

// The banner at the top of the 3D view that tells which tool is waiting for the Alt key
// (or shows a short hint); the view shows this overlay only while the label is not empty.
Item {
    id: root

    readonly property var view: typeof vtkWidget !== "undefined" ? vtkWidget : null
    readonly property string label: view ? view.altGatedToolLabel : ""
    readonly property bool dark: view ? view.darkMode : false

    Rectangle {
        id: banner
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        // Below the measuring strip at the top of the view, which would hide it.
        anchors.topMargin: 68
        visible: root.label.length > 0
        width: Math.min(root.width - 32, hintText.implicitWidth + 36)
        height: hintText.implicitHeight + 18
        radius: Math.min(height / 2, 18)
        color: root.dark ? Colors.fixed.gray800 : Colors.fixed.white
        border.color: root.dark ? Colors.fixed.gray600 : Colors.fixed.gray200
        border.width: 1
        opacity: 0.95

        Text {
            id: hintText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 68)
            text: root.label
            // A hint that names another step is a sentence: wrapped, not cut off.
            wrapMode: Text.WordWrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: root.dark ? Colors.fixed.gray100 : Colors.fixed.gray800
        }
    }
}
