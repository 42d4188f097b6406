import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// The preferences the shell offers: appearance, language, units, interface scale, the
// software renderer and the export format. Each change is kept by the bridge at once.
Item {
    id: settings

    signal backRequested()

    readonly property var languages: ["tr", "en", "it"]
    readonly property var units: ["mm", "in"]
    readonly property var exportFormats: ["ply-bin", "ply-ascii", "stl-bin", "obj"]

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.padding * 2
        spacing: Theme.spacing

        RowLayout {
            Layout.fillWidth: true

            Button {
                objectName: "settingsBackButton"
                text: Lang.t("shell_back")
                onClicked: settings.backRequested()
            }
            Text {
                text: Lang.t("shell_settings")
                font.pixelSize: 22
                font.weight: Font.Bold
                color: Colors.textPrimary
                Layout.fillWidth: true
            }
        }

        GridLayout {
            columns: 2
            rowSpacing: Theme.spacing
            columnSpacing: Theme.spacing * 2

            Text { text: Lang.t("shell_settings_dark_mode"); color: Colors.textPrimary }
            Switch {
                objectName: "darkModeSwitch"
                checked: QmlBridge.darkMode
                onToggled: QmlBridge.darkMode = checked
            }

            Text { text: Lang.t("shell_settings_language"); color: Colors.textPrimary }
            ComboBox {
                objectName: "languageBox"
                model: ["Türkçe", "English", "Italiano"]
                currentIndex: Math.max(0, settings.languages.indexOf(QmlBridge.language))
                onActivated: function(index) { QmlBridge.language = settings.languages[index] }
            }

            Text { text: Lang.t("shell_settings_unit"); color: Colors.textPrimary }
            ComboBox {
                objectName: "unitBox"
                model: ["mm", "in"]
                currentIndex: Math.max(0, settings.units.indexOf(QmlBridge.measurementUnit))
                onActivated: function(index) { QmlBridge.measurementUnit = settings.units[index] }
            }

            Text { text: Lang.t("shell_settings_ui_scale"); color: Colors.textPrimary }
            RowLayout {
                SpinBox {
                    objectName: "uiScaleBox"
                    from: 90
                    to: 130
                    stepSize: 5
                    value: QmlBridge.uiScale
                    onValueModified: QmlBridge.uiScale = value
                }
                Text { text: "%"; color: Colors.textSecondary }
            }

            Text { text: Lang.t("shell_settings_software_render"); color: Colors.textPrimary }
            Switch {
                objectName: "softwareRenderSwitch"
                checked: QmlBridge.forceSoftwareRender
                onToggled: QmlBridge.forceSoftwareRender = checked
            }

            Text { text: Lang.t("shell_settings_export_format"); color: Colors.textPrimary }
            ComboBox {
                objectName: "exportFormatBox"
                model: ["PLY (binary)", "PLY (ASCII)", "STL (binary)", "OBJ"]
                currentIndex: Math.max(0, settings.exportFormats.indexOf(QmlBridge.exportFormat))
                onActivated: function(index) { QmlBridge.exportFormat = settings.exportFormats[index] }
            }
        }

        Text {
            text: Lang.t("shell_settings_restart_hint")
            color: Colors.textSecondary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        Item {
            Layout.fillHeight: true
        }
    }
}
