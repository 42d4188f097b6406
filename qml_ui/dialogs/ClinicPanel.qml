import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// Clinic identity on reports, the logo, units and anonymisation.
SettingsPanelRows {
    id: panel
    panelIndex: 3
    controls: ({ clinicLogoPath: logoControl })

    Component {
        id: logoControl
        RowLayout {
            spacing: 8
            readonly property string path: SettingsService.clinicLogoPath
            Text {
                objectName: "clinicLogoPathText"
                Layout.maximumWidth: 220
                elide: Text.ElideMiddle
                text: parent.path.length > 0 ? parent.path : Lang.t("settings_clinic_logo_none")
                color: Colors.textSecondary
                font.pixelSize: 12
            }
            Button {
                text: Lang.t("settings_clinic_logo_pick")
                onClicked: panel.bridge.pickClinicLogo()
            }
            Button {
                objectName: "clinicLogoClearButton"
                visible: parent.path.length > 0
                text: Lang.t("settings_clinic_logo_clear")
                onClicked: SettingsService.clinicLogoPath = ""
            }
        }
    }
}
