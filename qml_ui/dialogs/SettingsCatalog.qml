import QtQuick
import FendralBridge
import FendralLang

// The one table the settings dialog is built from: one row per setting with its panel,
// property (of the settings service; of the bridge for the session rows), settings key,
// the store's default, title and tip keys, control kind and availability ("available", or
// "partial" with its limit named in the tip). Search, the changed count, undo and reset all
// run on these rows. Only settings something in the program acts on have a row.
QtObject {
    id: catalog

    readonly property var panelTitleKeys: [
        "settings_panel_appearance", "settings_panel_rendering", "settings_panel_interaction",
        "settings_panel_clinical", "settings_panel_data", "settings_panel_account",
        "settings_panel_updates", "settings_panel_legal"
    ]

    readonly property var panelFiles: [
        "AppearancePanel.qml", "RenderingPanel.qml", "InteractionPanel.qml", "ClinicPanel.qml",
        "DataPanel.qml", "AccountPanel.qml", "UpdatesPanel.qml", "LegalPanel.qml"
    ]

    readonly property var groups: [
        { titleKey: "settings_group_app", panels: [0, 1, 2] },
        { titleKey: "settings_group_clinic", panels: [3, 4] },
        { titleKey: "settings_group_system", panels: [5, 6, 7] }
    ]

    // Keys of the signed-in user and the last workspace: shown, never counted as changed
    // and never reset.
    readonly property var sessionKeys: ["user/lastUser", "workspace/last"]

    function slider(min, max, step, suffix) {
        return { min: min, max: max, step: step, suffix: suffix || "" }
    }

    function row(id, panel, prop, key, def, titleKey, tipKey, control, availability, extra) {
        var r = { id: id, panel: panel, prop: prop, key: key, def: def, titleKey: titleKey,
                  tipKey: tipKey, control: control, availability: availability,
                  session: sessionKeys.indexOf(key) >= 0 }
        if (extra) {
            for (var name in extra)
                r[name] = extra[name]
        }
        return r
    }

    function percent(id, key, def, titleKey) {
        return row(id, 1, id, key, def, titleKey, "", "slider", "available", slider(0, 100, 1))
    }

    readonly property var rows: [
        // Without a stored choice the language follows the system (or FENDRAL_DEFAULT_LANGUAGE),
        // so that is its default here too: a fresh profile has nothing changed.
        row("language", 0, "language", "ui/language", SettingsService.defaultLanguage, "settings_language", "", "segment", "available",
            { options: [{ value: "tr", textKey: "settings_language_tr" }, { value: "en", textKey: "settings_language_en" },
                        { value: "it", textKey: "settings_language_it" }] }),
        row("darkMode", 0, "darkMode", "ui/darkMode", false, "settings_theme", "settings_theme_tip", "segment", "available",
            { options: [{ value: false, textKey: "settings_viewport_light" }, { value: true, textKey: "settings_viewport_dark" }] }),
        row("accentColor", 0, "accentColor", "ui/accentColor", "blue", "settings_accent", "settings_accent_tip", "segment", "available",
            { options: [{ value: "blue", textKey: "settings_accent_blue" }, { value: "violet", textKey: "settings_accent_violet" },
                        { value: "teal", textKey: "settings_accent_teal" }, { value: "amber", textKey: "settings_accent_amber" },
                        { value: "rose", textKey: "settings_accent_rose" }] }),
        row("uiDensity", 0, "uiDensity", "ui/density", "comfy", "settings_density", "settings_density_tip", "segment", "available",
            { options: [{ value: "comfy", textKey: "settings_density_comfy" }, { value: "compact", textKey: "settings_density_compact" }] }),
        row("uiScale", 0, "uiScale", "ui/scale", 100, "settings_ui_scale", "settings_ui_scale_tip", "slider", "available",
            slider(90, 130, 5, "%")),
        row("reduceMotion", 0, "reduceMotion", "ui/reduceMotion", false, "settings_reduce_motion", "settings_reduce_motion_tip",
            "toggle", "partial"),

        row("viewportDarkPlane", 1, "viewportDarkPlane", "ui/viewportDarkPlane", true, "settings_viewport_plane",
            "settings_viewport_plane_tip", "segment", "available",
            { options: [{ value: true, textKey: "settings_viewport_dark" }, { value: false, textKey: "settings_viewport_light" }] }),
        percent("lightIntensity", "render/lightIntensity", 75, "settings_light_intensity"),
        percent("fillLightRatio", "render/fillLightRatio", 40, "settings_fill_ratio"),
        percent("warmth", "render/warmth", 50, "settings_warmth"),
        percent("ambient", "render/ambient", 30, "settings_ambient"),
        percent("diffuse", "render/diffuse", 70, "settings_diffuse"),
        percent("specular", "render/specular", 15, "settings_specular"),
        percent("specularPower", "render/specularPower", 40, "settings_specular_power"),
        row("ssaoEnabled", 1, "ssaoEnabled", "render/ssaoEnabled", false, "settings_ssao", "settings_ssao_tip", "toggle", "available"),
        percent("ssaoRadius", "render/ssaoRadius", 15, "settings_ssao_radius"),
        row("antiAliasing", 1, "antiAliasing", "render/antialias", "fxaa", "settings_antialias", "", "select", "partial",
            { options: [{ value: "off", textKey: "settings_antialias_off" }, { value: "fxaa", textKey: "settings_antialias_fxaa" }] }),
        row("forceSoftwareRender", 1, "forceSoftwareRender", "ui/forceSoftwareSceneGraph", false, "settings_software_render",
            "settings_software_render_tip", "toggle", "partial", { limitKey: "settings_restart_required" }),

        row("invertOrbitX", 2, "invertOrbitX", "ui/invertOrbitX", false, "settings_invert_orbit_x", "", "toggle", "available"),
        row("invertOrbitY", 2, "invertOrbitY", "ui/invertOrbitY", false, "settings_invert_orbit_y", "", "toggle", "available"),
        row("invertZoom", 2, "invertZoom", "ui/invertZoom", false, "settings_invert_zoom", "", "toggle", "available"),
        row("orbitSensitivity", 2, "orbitSensitivity", "input/orbitSensitivity", 100, "settings_orbit_sensitivity", "", "slider",
            "available", slider(20, 200, 5, "%")),
        row("zoomSensitivity", 2, "zoomSensitivity", "input/zoomSensitivity", 100, "settings_zoom_speed", "", "slider",
            "available", slider(20, 200, 5, "%")),
        row("inputDevice", 2, "inputDevice", "input/device", "mouse", "settings_input_device", "", "segment", "partial",
            { options: [{ value: "mouse", textKey: "settings_input_mouse" }, { value: "trackpad", textKey: "settings_input_trackpad" }] }),
        row("showNavCube", 2, "showNavCube", "ui/showNavCube", true, "settings_nav_cube", "", "toggle", "available"),
        row("showCornerAxes", 2, "showCornerAxes", "ui/showCornerAxes", false, "settings_corner_axes", "", "toggle", "available"),
        row("viewportCursor", 2, "viewportCursor", "ui/viewportCursor", "arrow", "settings_cursor", "", "segment", "available",
            { options: [{ value: "arrow", textKey: "settings_cursor_arrow" }, { value: "hand", textKey: "settings_cursor_hand" },
                        { value: "crosshair", textKey: "settings_cursor_cross" }] }),
        row("showPerfHud", 2, "showPerfHud", "ui/showPerfHud", false, "settings_perf_hud", "", "toggle", "available"),

        row("clinicName", 3, "clinicName", "report/clinicName", "", "settings_clinic_name", "", "text", "available"),
        row("clinicLogoPath", 3, "clinicLogoPath", "report/clinicLogoPath", "", "settings_clinic_logo", "", "action", "available",
            { actionKey: "settings_clinic_logo_pick" }),
        row("measurementUnit", 3, "measurementUnit", "app/measurementUnit", "mm", "settings_units", "settings_units_tip", "segment",
            "available", { options: [{ value: "mm", textKey: "settings_units_mm" }, { value: "in", textKey: "settings_units_in" }] }),
        row("anonymisePatient", 3, "anonymisePatient", "report/anonymise", false, "settings_anonymise", "", "toggle", "available"),

        row("projectRoot", 4, "projectRoot", "paths/projects", "", "settings_project_folder", "", "action", "available",
            { actionKey: "settings_change" }),
        // File format names read the same in every language.
        row("exportFormat", 4, "exportFormat", "data/exportFormat", "ply-bin", "settings_export_default", "", "select", "available",
            { options: [{ value: "ply-bin", text: "PLY" }, { value: "ply-ascii", text: "PLY ASCII" },
                        { value: "stl-bin", text: "STL" }, { value: "obj", text: "OBJ" }] }),
        row("clearMeshCache", 4, "", "", "", "settings_mesh_cache", "", "action", "available", { actionKey: "settings_clear" }),
        row("cacheLimitGb", 4, "cacheLimitGb", "data/cacheLimitGb", 8, "settings_cache_limit", "", "slider", "available",
            slider(1, 20, 1, " GB")),

        row("currentUser", 5, "currentUser", "user/lastUser", "", "settings_signed_in", "", "readonly", "available",
            { actionKey: "settings_sign_out" }),
        row("currentWorkspace", 5, "currentWorkspace", "workspace/last", "", "settings_workspace", "", "readonly", "available",
            { productName: true }),

        row("updateCheckOnLaunch", 6, "updateCheckOnLaunch", "update/checkOnLaunch", true, "settings_check_on_launch", "", "toggle",
            "available"),
        row("checkNow", 6, "", "", "", "settings_check_now", "", "action", "available", { actionKey: "settings_check_now" }),
        row("repairInstall", 6, "", "", "", "settings_repair_install", "settings_repair_install_tip", "action", "available",
            { actionKey: "settings_repair_install" }),
        row("resetTours", 6, "", "", "", "settings_tours", "settings_tours_tip", "action", "available", { actionKey: "settings_reset" })
    ]

    // The row's name as the user reads it; its id when it has no title.
    function titleOf(r) {
        return r.titleKey ? Lang.t(r.titleKey) : r.id
    }

    // A value as the user reads it: the option's label, On or Off, the number with its unit,
    // the text itself, or "(empty)".
    function valueText(r, value) {
        var options = r.options || []
        for (var i = 0; i < options.length; ++i) {
            if (String(options[i].value) === String(value))
                return options[i].textKey ? Lang.t(options[i].textKey) : options[i].text
        }
        if (r.control === "toggle")
            return Lang.t(value ? "settings_value_on" : "settings_value_off")
        if (value === undefined || value === null || String(value).length === 0)
            return Lang.t("settings_value_empty")
        if (r.control === "slider")
            return String(value) + (r.suffix || "")
        return String(value)
    }

    function rowsOf(panel) {
        var out = []
        for (var i = 0; i < rows.length; ++i) {
            if (rows[i].panel === panel)
                out.push(rows[i])
        }
        return out
    }

    function rowById(id) {
        for (var i = 0; i < rows.length; ++i) {
            if (rows[i].id === id)
                return rows[i]
        }
        return null
    }

    // Rows whose value is a live preference: they have a property.
    function isLive(r) {
        return r.prop !== ""
    }

    // Turkish-aware case folding for search: dotted and dotless i, ş, ğ, ü, ö, ç fold to
    // their plain Latin letters; everything else is lower-cased one character at a time.
    function foldTr(text) {
        var map = { "İ": "i", "I": "i", "ı": "i", "Ş": "s", "ş": "s", "Ğ": "g", "ğ": "g",
                    "Ü": "u", "ü": "u", "Ö": "o", "ö": "o", "Ç": "c", "ç": "c" }
        var s = String(text === undefined || text === null ? "" : text)
        var out = ""
        for (var i = 0; i < s.length; ++i) {
            var c = s.charAt(i)
            out += map[c] !== undefined ? map[c] : c.toLowerCase()
        }
        return out
    }
}
