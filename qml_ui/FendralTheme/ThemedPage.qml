import QtQuick

// A page whose standard controls (buttons, text fields, boxes) take their colours from the
// theme: every control inside inherits this palette, so it turns dark with the dark mode
// instead of keeping the style's light defaults.
Rectangle {
    color: Colors.background

    palette.window: Colors.background
    palette.windowText: Colors.textPrimary
    palette.base: Colors.backgroundSecondary
    palette.alternateBase: Colors.buttonHover
    palette.text: Colors.textPrimary
    palette.placeholderText: Colors.textSecondary
    palette.button: Colors.controlBackground
    palette.buttonText: Colors.textPrimary
    palette.brightText: Colors.fixed.white
    palette.highlight: Colors.accent
    palette.highlightedText: Colors.fixed.white
    palette.light: Colors.darkMode ? Colors.fixed.gray600 : Colors.fixed.white
    palette.midlight: Colors.darkMode ? Colors.fixed.gray700 : Colors.fixed.gray100
    palette.mid: Colors.border
    palette.dark: Colors.darkMode ? Colors.fixed.gray900 : Colors.fixed.gray400
    palette.shadow: Colors.darkMode ? "#000000" : Colors.fixed.gray500
    palette.toolTipBase: Colors.cardBackground
    palette.toolTipText: Colors.textPrimary
}
