import QtQuick
import QtQuick.Controls
import FendralBridge
import FendralLang

// Language, theme, accent, density, interface scale and reduced motion. A scale that
// differs from the one in force offers a restart.
SettingsPanelRows {
    id: panel
    panelIndex: 0
    // The restart offer exists only while the chosen scale differs from the one in force.
    extras: ({ uiScale: SettingsService.uiScale !== SettingsService.uiScaleApplied ? restartOffer : null })
    previews: ({ uiScale: scalePreview, reduceMotion: motionPreview })

    Component {
        id: scalePreview
        DemoScale { percent: SettingsService.uiScale }
    }

    Component {
        id: motionPreview
        DemoMotion { reduced: SettingsService.reduceMotion }
    }

    Component {
        id: restartOffer
        Button {
            objectName: "uiScaleRestartButton"
            text: Lang.t("settings_ui_scale_restart")
            onClicked: panel.bridge.restartApplication()
        }
    }
}
