import QtQuick
import QtQuick.Layouts
import FendralLang
import FendralTheme

// Licence notices of the libraries the program is built with.
SettingsPanelRows {
    id: panel
    panelIndex: 7

    readonly property var libraries: [
        { name: "Qt 6", licence: "LGPL v3" },
        { name: "VTK", licence: "BSD-3-Clause" },
        { name: "Eigen", licence: "MPL 2.0" },
        { name: "CGAL", licence: "GPL v3" },
        { name: "QtKeychain", licence: "BSD-3-Clause" }
    ]
    readonly property string qtObligationsUrl: "https://www.qt.io/licensing/open-source-lgpl-obligations"

    Text {
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        text: Lang.t("settings_qt_notice")
        color: Colors.textPrimary
        font.pixelSize: 12
        wrapMode: Text.WordWrap
    }
    Text {
        Layout.fillWidth: true
        Layout.bottomMargin: 12
        text: Lang.t("settings_vtk_notice")
        color: Colors.textPrimary
        font.pixelSize: 12
        wrapMode: Text.WordWrap
    }
    Repeater {
        model: panel.libraries
        RowLayout {
            Layout.fillWidth: true
            Text { text: modelData.name; color: Colors.textPrimary; font.pixelSize: 12; Layout.preferredWidth: 140 }
            Text { text: modelData.licence; color: Colors.textSecondary; font.pixelSize: 12 }
        }
    }
    Text {
        objectName: "qtMoreLink"
        Layout.topMargin: 12
        text: Lang.t("settings_qt_more")
        color: Colors.accent
        font.pixelSize: 12
        font.underline: true
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: panel.bridge.openExternalUrl(panel.qtObligationsUrl)
        }
    }
}
