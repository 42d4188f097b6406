import QtQuick
import QtQuick.Controls
import FendralTheme

// Shown while the application sends its diagnostic logs before it quits. The window fills
// in the texts; "Close now" ends the wait.
Rectangle {
    id: overlay

    property string titleText: "Closing…"
    property string detailText: "Sending diagnostic logs"
    property string closeNowText: "Close now"

    signal closeNowRequested()

    color: Colors.background

    Column {
        anchors.centerIn: parent
        spacing: 14

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: overlay.titleText
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Colors.textPrimary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: overlay.detailText
            font.pixelSize: 14
            color: Colors.textSecondary
        }
        Button {
            objectName: "closeNowButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: overlay.closeNowText
            onClicked: overlay.closeNowRequested()
        }
    }
}
