import QtQuick
import QtQuick.Controls
import FendralLang

// Language, theme, accent, density, interface scale and reduced motion. A scale that
// differs from the one in force offers a restart.
SettingsPanelRows {
    id: panel
    panelIndex: 0
    // The restart offer exists only while the chosen scale differs from the one in force.
    extras: ({ uiScale: bridge && bridge.uiScale !== bridge.uiScaleApplied ? restartOffer : null })
    previews: ({ uiScale: scalePreview, reduceMotion: motionPreview })

    Component {
        id: scalePreview
        DemoScale { percent: panel.bridge ? panel.bridge.uiScale : 100 }
    }

    Component {
        id: motionPreview
        DemoMotion { reduced: panel.bridge ? panel.bridge.reduceMotion : false }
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
