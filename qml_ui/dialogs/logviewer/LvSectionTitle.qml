import QtQuick
import FendralTheme

Text {
    textFormat: Text.PlainText
    font.pixelSize: 12
    font.weight: Font.DemiBold
    font.capitalization: Font.AllUppercase
    font.letterSpacing: 0.6
    color: Colors.textSecondary
}
