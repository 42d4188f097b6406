pragma Singleton
import QtQuick

// Colour tokens of the QML screens, dark or light; the fixed palette is shared with the
// widget style sheets.
QtObject {
    property bool darkMode: false
    property string accentName: "blue"

    readonly property var fixed: ({
        white: "#ffffff",
        gray50: "#f8fafc", gray100: "#f1f5f9", gray200: "#e2e8f0", gray300: "#cbd5e1",
        gray400: "#94a3b8", gray500: "#64748b", gray600: "#475569", gray700: "#334155",
        gray800: "#1e293b", gray900: "#0f172a",
        blue100: "#dbeafe", blue300: "#93c5fd", blue400: "#60a5fa", blue500: "#3b82f6",
        blue600: "#2563eb", blue800: "#1e40af",
        amber50: "#fffbeb", amber300: "#fcd34d", amber500: "#f59e0b", amber700: "#b45309",
        red50: "#fef2f2", red500: "#ef4444"
    })

    readonly property var accents: ({
        blue: "#3b82f6", violet: "#8b5cf6", teal: "#14b8a6", amber: "#f59e0b", rose: "#f43f5e"
    })

    // The deeper shade of each accent, for filled buttons and selected borders.
    readonly property var accentsStrong: ({
        blue: "#2563eb", violet: "#7c3aed", teal: "#0d9488", amber: "#d97706", rose: "#e11d48"
    })

    // The darkest shade of each accent, for a filled button while it is pressed or busy.
    readonly property var accentsDeep: ({
        blue: "#1d4ed8", violet: "#6d28d9", teal: "#0f766e", amber: "#b45309", rose: "#be123c"
    })

    readonly property color accent: accents[accentName] !== undefined ? accents[accentName] : accents.blue
    readonly property color accentStrong: accentsStrong[accentName] !== undefined ? accentsStrong[accentName] : accentsStrong.blue
    readonly property color accentDeep: accentsDeep[accentName] !== undefined ? accentsDeep[accentName] : accentsDeep.blue
    readonly property color background: darkMode ? fixed.gray900 : fixed.gray50
    readonly property color backgroundSecondary: darkMode ? fixed.gray800 : fixed.white
    readonly property color cardBackground: darkMode ? fixed.gray800 : fixed.white
    readonly property color border: darkMode ? fixed.gray600 : fixed.gray200
    readonly property color buttonHover: darkMode ? fixed.gray700 : fixed.gray100
    // Face of the standard push buttons and other controls.
    readonly property color controlBackground: darkMode ? fixed.gray700 : fixed.gray100
    readonly property color textPrimary: darkMode ? fixed.gray200 : fixed.gray800
    readonly property color textSecondary: darkMode ? fixed.gray400 : fixed.gray500
    readonly property color textTertiary: darkMode ? "#64748b" : "#94a3b8"
    readonly property color backgroundTertiary: darkMode ? "#334155" : "#e2e8f0"
    readonly property color surface: backgroundSecondary
    readonly property color surfaceHover: darkMode ? "#334155" : "#f1f5f9"
    readonly property color borderDark: darkMode ? "#334155" : "#d0d5dd"
    readonly property color primary: accent
}
