import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// The settings overlay: a navigation rail of eight panels, search over every setting, the
// count of settings changed from their defaults with per-row undo and reset all, and a
// toast naming the setting just saved. The user reads settings by their translated names
// and values, never by their storage keys. Every value goes through the settings service's
// properties, so each change is kept at once. One instance lives on the shell
// screen and one over the 3D view; the open shortcut opens only the one on screen.
FocusScope {
    id: dialog
    objectName: "settingsDialog"

    // The session (signed-in user, workspace, desktop actions); through the engine's context
    // property where there is one, since the registered bridge instance may be reached from
    // one engine only.
    property var bridge: (typeof _langBridge !== "undefined" && _langBridge) ? _langBridge : QmlBridge
    readonly property SettingsCatalog catalog: SettingsCatalog {}

    property bool opened: false
    property int panel: 0
    property string searchText: ""
    property bool drawerOpen: false
    property bool resetArmed: false
    property string savedKey: ""
    // The translated name of the setting just saved.
    property string savedTitle: ""
    property bool toastOn: false
    property var snapshot: null
    property Item previousFocus: null

    // The instance over the 3D view has the view in its context.
    readonly property var view: typeof vtkWidget !== "undefined" ? vtkWidget : null
    readonly property bool isViewportInstance: view !== null

    // The change drawer sits beside the panel, never over its controls.
    readonly property real drawerWidth: 360
    readonly property real drawerSpace: drawerOpen ? drawer.width : 0

    readonly property string query: catalog.foldTr(searchText.trim())
    readonly property bool searching: query.length > 0

    anchors.fill: parent
    visible: opened
    z: 1000

    function pushTheme() {
        Theme.setDarkMode(SettingsService.darkMode)
        Theme.setAccent(SettingsService.accentColor)
        Theme.setDensity(SettingsService.uiDensity)
    }

    function open() {
        pushTheme()
        if (!opened)
            previousFocus = dialog.Window.activeFocusItem
        opened = true
        rail.forceActiveFocus()
    }

    function close() {
        if (!opened)
            return
        opened = false
        searchText = ""
        drawerOpen = false
        resetArmed = false
        resetTimer.stop()
        toastOn = false
        toastTimer.stop()
        if (previousFocus)
            previousFocus.forceActiveFocus()
        previousFocus = null
    }

    // The shortcut opens the viewport instance exactly while a workspace is shown, and
    // only when its view is on screen.
    function openFromShortcut() {
        if (!bridge || isViewportInstance !== bridge.workspaceActive)
            return
        if (isViewportInstance && !(view.visible && view.width > 0 && view.height > 0))
            return
        open()
    }

    function selectPanel(index) {
        if (index < 0 || index >= catalog.panelTitleKeys.length)
            return
        panel = index
        searchText = ""
    }

    function titleOf(row) {
        Lang._language
        return catalog.titleOf(row)
    }

    function valueText(row, value) {
        Lang._language
        return catalog.valueText(row, value)
    }

    function hay(row) {
        return catalog.foldTr(row.titleKey ? Lang.t(row.titleKey) : "") + " "
                + catalog.foldTr(row.tipKey ? Lang.t(row.tipKey) : "") + " " + catalog.foldTr(row.key)
    }

    // Per panel, in order: a header entry then the matching rows in catalog order.
    readonly property var searchResults: {
        var out = []
        if (!searching)
            return out
        Lang._language
        for (var p = 0; p < catalog.panelTitleKeys.length; ++p) {
            var hits = []
            var rows = catalog.rowsOf(p)
            for (var i = 0; i < rows.length; ++i) {
                if (hay(rows[i]).indexOf(query) >= 0)
                    hits.push({ header: false, panel: p, row: rows[i] })
            }
            if (hits.length > 0) {
                out.push({ header: true, panel: p, title: Lang.t(catalog.panelTitleKeys[p]) })
                out = out.concat(hits)
            }
        }
        return out
    }

    function hitCount(p) {
        var n = 0
        for (var i = 0; i < searchResults.length; ++i) {
            if (!searchResults[i].header && searchResults[i].panel === p)
                ++n
        }
        return n
    }

    // Current values of the rows backed by a live preference, keyed by row id.
    readonly property var liveValues: {
        var out = {}
        if (!bridge)
            return out
        for (var i = 0; i < catalog.rows.length; ++i) {
            var r = catalog.rows[i]
            if (catalog.isLive(r))
                out[r.id] = (r.session ? bridge : SettingsService)[r.prop]
        }
        return out
    }

    onLiveValuesChanged: {
        if (Object.keys(liveValues).length === 0)
            return
        var previous = snapshot
        snapshot = Object.assign({}, liveValues)
        if (previous === null)
            return
        for (var i = 0; i < catalog.rows.length; ++i) {
            var r = catalog.rows[i]
            if (r.id in liveValues && String(liveValues[r.id]) !== String(previous[r.id])) {
                savedKey = r.key
                savedTitle = titleOf(r)
                toastOn = true
                toastTimer.restart()
                return
            }
        }
    }

    readonly property var changedRows: {
        var out = []
        for (var i = 0; i < catalog.rows.length; ++i) {
            var r = catalog.rows[i]
            if (!(r.id in liveValues) || catalog.sessionKeys.indexOf(r.key) >= 0)
                continue
            if (String(liveValues[r.id]) !== String(r.def))
                out.push(r)
        }
        return out
    }

    function revert(row) {
        if (!catalog.isLive(row) || row.session)
            return
        SettingsService[row.prop] = row.def
    }

    function pressResetAll() {
        if (!resetArmed) {
            resetArmed = true
            resetTimer.restart()
            return
        }
        resetArmed = false
        resetTimer.stop()
        var rows = changedRows.slice()
        for (var i = 0; i < rows.length; ++i)
            revert(rows[i])
    }

    Component.onCompleted: {
        pushTheme()
        loadPanel()
    }
    onPanelChanged: loadPanel()

    function loadPanel() {
        panelLoader.setSource(catalog.panelFiles[panel], { bridge: dialog.bridge, catalog: dialog.catalog })
    }

    Connections {
        target: dialog.bridge
        function onSettingsOpenRequested() { dialog.openFromShortcut() }
        function onIsAuthenticatedChanged(authenticated) { if (!authenticated) dialog.close() }
    }

    Connections {
        target: SettingsService
        function onDarkModeChanged() { dialog.pushTheme() }
        function onAccentColorChanged() { dialog.pushTheme() }
        function onUiDensityChanged() { dialog.pushTheme() }
    }

    Timer {
        id: toastTimer
        interval: 1600
        onTriggered: dialog.toastOn = false
    }

    Timer {
        id: resetTimer
        objectName: "settingsResetTimer"
        interval: 3000
        onTriggered: dialog.resetArmed = false
    }

    Keys.onPressed: function(event) {
        if (!opened)
            return
        if (event.key === Qt.Key_Escape) {
            if (searching)
                searchText = ""
            else if (drawerOpen)
                drawerOpen = false
            else
                close()
            event.accepted = true
        } else if (event.key === Qt.Key_Slash) {
            searchField.forceActiveFocus()
            searchField.selectAll()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0.06, 0.09, 0.16, 0.45)

        MouseArea {
            objectName: "settingsOutside"
            anchors.fill: parent
            onClicked: dialog.close()
        }
    }

    // Themed so that its standard controls turn dark with the dark mode wherever it is shown.
    ThemedPage {
        id: card
        objectName: "settingsCard"
        anchors.centerIn: parent
        // Grows by the change drawer where the window has room, so the panel keeps its width.
        width: Math.min(parent.width - 48, 960 + (dialog.drawerOpen ? dialog.drawerWidth : 0))
        height: Math.min(parent.height - 48, 680)
        radius: 14
        color: Colors.cardBackground
        border.color: Colors.border
        border.width: 1

        MouseArea {
            anchors.fill: parent
        }

        RowLayout {
            anchors.fill: parent
            anchors.bottomMargin: footer.height
            spacing: 0

            // Navigation rail.
            Rectangle {
                Layout.fillHeight: true
                Layout.preferredWidth: 230
                color: Colors.backgroundSecondary
                radius: card.radius

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 6

                    TextField {
                        id: searchField
                        objectName: "settingsSearchField"
                        Layout.fillWidth: true
                        placeholderText: Lang.t("settings_search_ph")
                        text: dialog.searchText
                        onTextEdited: dialog.searchText = text
                    }

                    FocusScope {
                        id: rail
                        objectName: "settingsRail"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        activeFocusOnTab: true

                        Keys.onUpPressed: dialog.selectPanel(dialog.panel - 1)
                        Keys.onDownPressed: dialog.selectPanel(dialog.panel + 1)

                        Column {
                            anchors.fill: parent
                            spacing: 2

                            Repeater {
                                model: dialog.catalog.groups

                                Column {
                                    width: parent.width
                                    spacing: 2
                                    readonly property var group: modelData

                                    Text {
                                        topPadding: 8
                                        leftPadding: 8
                                        text: Lang.t(group.titleKey)
                                        color: Colors.textSecondary
                                        font.pixelSize: 11
                                        font.weight: Font.DemiBold
                                    }

                                    Repeater {
                                        model: group.panels

                                        Rectangle {
                                            id: railEntry
                                            readonly property int index_: modelData
                                            readonly property bool current: dialog.panel === index_ && !dialog.searching
                                            readonly property int hits: dialog.searching ? dialog.hitCount(index_) : 0
                                            objectName: "settingsRailEntry" + index_
                                            width: parent.width
                                            height: 32
                                            radius: 6
                                            color: current ? Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.15)
                                                           : (entryMouse.containsMouse ? Colors.buttonHover : "transparent")
                                            border.color: rail.activeFocus && dialog.panel === index_ ? Colors.accent : "transparent"

                                            Text {
                                                anchors.left: parent.left
                                                anchors.leftMargin: 10
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: Lang.t(dialog.catalog.panelTitleKeys[railEntry.index_])
                                                color: railEntry.current ? Colors.accent : Colors.textPrimary
                                                font.pixelSize: 13
                                            }
                                            Rectangle {
                                                objectName: "settingsRailHits" + railEntry.index_
                                                visible: railEntry.hits > 0
                                                anchors.right: parent.right
                                                anchors.rightMargin: 8
                                                anchors.verticalCenter: parent.verticalCenter
                                                width: Math.max(18, hitText.implicitWidth + 8)
                                                height: 18
                                                radius: 9
                                                color: Colors.accent
                                                Text {
                                                    id: hitText
                                                    anchors.centerIn: parent
                                                    text: railEntry.hits
                                                    color: Colors.fixed.white
                                                    font.pixelSize: 10
                                                }
                                            }
                                            MouseArea {
                                                id: entryMouse
                                                anchors.fill: parent
                                                hoverEnabled: true
                                                onClicked: {
                                                    dialog.selectPanel(railEntry.index_)
                                                    rail.forceActiveFocus()
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // Panel or search results.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                ScrollView {
                    id: panelScroll
                    objectName: "settingsPanelScroll"
                    anchors.fill: parent
                    anchors.margins: 20
                    anchors.rightMargin: 20 + dialog.drawerSpace
                    visible: !dialog.searching
                    contentWidth: availableWidth

                    Loader {
                        id: panelLoader
                        objectName: "settingsPanelLoader"
                        width: panelScroll.availableWidth
                    }
                }

                ListView {
                    id: resultList
                    objectName: "settingsSearchResults"
                    anchors.fill: parent
                    anchors.margins: 20
                    anchors.rightMargin: 20 + dialog.drawerSpace
                    visible: dialog.searching
                    clip: true
                    spacing: 2
                    model: dialog.searchResults

                    delegate: Rectangle {
                        width: resultList.width
                        height: modelData.header ? 30 : 44
                        radius: 6
                        color: !modelData.header && resultMouse.containsMouse ? Colors.buttonHover : "transparent"

                        Text {
                            visible: modelData.header
                            anchors.left: parent.left
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 4
                            text: modelData.header ? modelData.title : ""
                            color: Colors.textSecondary
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                        Column {
                            visible: !modelData.header
                            anchors.left: parent.left
                            anchors.leftMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                text: modelData.header ? "" : dialog.titleOf(modelData.row)
                                color: Colors.textPrimary
                                font.pixelSize: 13
                            }
                            Text {
                                objectName: modelData.header ? "" : "settingsResultPlace"
                                text: modelData.header ? "" : Lang.t(dialog.catalog.panelTitleKeys[modelData.panel])
                                color: Colors.textSecondary
                                font.pixelSize: 11
                            }
                        }
                        MouseArea {
                            id: resultMouse
                            anchors.fill: parent
                            enabled: !modelData.header
                            hoverEnabled: true
                            onClicked: dialog.selectPanel(modelData.panel)
                        }
                    }
                }

                Text {
                    objectName: "settingsSearchEmpty"
                    anchors.centerIn: parent
                    visible: dialog.searching && dialog.searchResults.length === 0
                    text: Lang.t("settings_search_empty")
                    color: Colors.textSecondary
                    font.pixelSize: 13
                }

                // Change drawer.
                Rectangle {
                    id: drawer
                    objectName: "settingsChangeDrawer"
                    visible: dialog.drawerOpen
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: Math.min(parent.width / 2, dialog.drawerWidth)
                    color: Colors.backgroundSecondary
                    border.color: Colors.border
                    border.width: 1

                    MouseArea {
                        anchors.fill: parent
                    }

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 8

                        Text {
                            text: Lang.t("settings_changed_title")
                            color: Colors.textPrimary
                            font.pixelSize: 15
                            font.weight: Font.Bold
                        }
                        Text {
                            visible: dialog.changedRows.length === 0
                            text: Lang.t("settings_changed_empty")
                            color: Colors.textSecondary
                            font.pixelSize: 12
                        }
                        ListView {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            clip: true
                            spacing: 4
                            model: dialog.changedRows

                            delegate: RowLayout {
                                width: ListView.view.width
                                spacing: 6
                                Column {
                                    Layout.fillWidth: true
                                    Text {
                                        text: dialog.titleOf(modelData)
                                        color: Colors.textPrimary
                                        font.pixelSize: 12
                                    }
                                    Text {
                                        objectName: "changedValues_" + modelData.id
                                        width: parent.width
                                        elide: Text.ElideRight
                                        text: dialog.valueText(modelData, modelData.def) + " → "
                                              + dialog.valueText(modelData, dialog.liveValues[modelData.id])
                                        color: Colors.textSecondary
                                        font.pixelSize: 11
                                    }
                                }
                                Button {
                                    objectName: "undo_" + modelData.id
                                    text: Lang.t("settings_undo")
                                    onClicked: dialog.revert(modelData)
                                }
                            }
                        }
                        Button {
                            objectName: "settingsResetAllButton"
                            Layout.fillWidth: true
                            text: dialog.resetArmed ? Lang.t("settings_reset_confirm") : Lang.t("settings_reset_all")
                            palette.buttonText: dialog.resetArmed ? Colors.fixed.red500 : Colors.textPrimary
                            onClicked: dialog.pressResetAll()
                        }
                    }
                }
            }
        }

        Rectangle {
            id: footer
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 52
            color: "transparent"
            border.color: Colors.border
            border.width: 0

            Rectangle {
                anchors.top: parent.top
                width: parent.width
                height: 1
                color: Colors.border
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12

                Text {
                    objectName: "settingsVersion"
                    text: Lang.t("settings_version").replace("%1", dialog.bridge ? dialog.bridge.getVersion() : "")
                    color: Colors.textSecondary
                    font.pixelSize: 11
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "settingsChangedButton"
                    text: Lang.t("settings_changed") + " · " + dialog.changedRows.length
                    onClicked: dialog.drawerOpen = !dialog.drawerOpen
                }
                Button {
                    objectName: "settingsDoneButton"
                    text: Lang.t("settings_done")
                    highlighted: true
                    onClicked: dialog.close()
                }
            }
        }

        Rectangle {
            id: toast
            objectName: "settingsToast"
            visible: dialog.toastOn
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: footer.top
            anchors.bottomMargin: 12
            width: toastText.implicitWidth + 24
            height: 32
            radius: 16
            color: Colors.darkMode ? Colors.fixed.gray600 : Colors.fixed.gray800
            Text {
                id: toastText
                objectName: "settingsToastText"
                anchors.centerIn: parent
                text: Lang.t("settings_saved") + " " + dialog.savedTitle
                color: Colors.fixed.white
                font.pixelSize: 12
            }
        }
    }
}
