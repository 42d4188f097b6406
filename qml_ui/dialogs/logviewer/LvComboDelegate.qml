import QtQuick
import QtQuick.Controls
import FendralTheme

// A choice row of the viewer's combo boxes; the text (event names, versions from the logs)
// is shown as plain text.
ItemDelegate {
    id: row
    property string label: ""
    width: ListView.view ? ListView.view.width : implicitWidth
    contentItem: Text {
        text: row.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: Colors.textPrimary
    }
}
