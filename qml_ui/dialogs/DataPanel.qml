import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// Projects folder, default export format, the mesh cache and its size limit.
SettingsPanelRows {
    id: panel
    panelIndex: 4

    // Size of the mesh cache in GB; negative while unknown.
    property real cacheGb: -1

    function readCacheSize() {
        cacheGb = bridge ? bridge.meshCacheGb() : -1
    }

    Component.onCompleted: readCacheSize()

    controls: ({ projectRoot: folderControl, clearMeshCache: cacheControl })
    tips: ({ projectRoot: SettingsService.projectRoot.length > 0 ? SettingsService.projectRoot : Lang.t("settings_project_default") })

    Component {
        id: folderControl
        Button {
            objectName: "projectRootChangeButton"
            text: Lang.t("settings_change")
            onClicked: {
                var folder = panel.bridge.pickDirectory(Lang.t("settings_project_folder"), SettingsService.projectRoot)
                if (folder && folder.length > 0)
                    SettingsService.projectRoot = folder
            }
        }
    }

    Component {
        id: cacheControl
        RowLayout {
            spacing: 8
            Text {
                objectName: "meshCacheSizeText"
                text: panel.cacheGb < 0 ? "" : (panel.cacheGb > 0 ? Lang.num(panel.cacheGb, 2) + " GB" : Lang.t("settings_mesh_cache_empty"))
                color: Colors.textSecondary
                font.pixelSize: 12
            }
            Button {
                objectName: "clearMeshCacheButton"
                enabled: panel.cacheGb > 0
                text: Lang.t("settings_clear")
                onClicked: {
                    panel.bridge.clearMeshCache()
                    panel.readCacheSize()
                }
            }
        }
    }
}
