import QtQuick
import FendralBridge

// Viewport background, lighting and material, ambient occlusion, anti-aliasing and the
// software renderer; the lighting rows preview their effect on a shaded ball.
SettingsPanelRows {
    id: panel
    panelIndex: 1
    previews: ({ lightIntensity: lightingPreview, fillLightRatio: lightingPreview, warmth: lightingPreview,
                 ambient: lightingPreview, diffuse: lightingPreview, specular: lightingPreview,
                 specularPower: lightingPreview })

    Component {
        id: lightingPreview
        DemoLighting { settings: SettingsService }
    }
}
