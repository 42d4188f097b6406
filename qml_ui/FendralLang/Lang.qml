pragma Singleton
import QtQuick
import FendralBridge

// Texts of the current UI language for the QML screens, with the unit placeholders filled
// the same way as on the C++ side. A missing key gives the empty text.
QtObject {
    id: lang

    readonly property var _bridge: (typeof _langBridge !== "undefined" && _langBridge) ? _langBridge : QmlBridge
    readonly property string _language: SettingsService.language ? SettingsService.language : "tr"
    readonly property string _unit: SettingsService.measurementUnit === "in" ? "in" : "mm"
    property var _data: ({})

    Component.onCompleted: {
        var table = null
        if (typeof translationsData !== "undefined" && translationsData && Object.keys(translationsData).length > 0)
            table = translationsData
        else if (typeof _langBridge !== "undefined" && _langBridge && _langBridge.translations
                 && Object.keys(_langBridge.translations).length > 0)
            table = _langBridge.translations
        else if (QmlBridge && QmlBridge.translations && Object.keys(QmlBridge.translations).length > 0)
            table = QmlBridge.translations
        if (!table) {
            console.error("FendralLang: no translation table")
            table = {}
        }
        _data = table
    }

    // Per-key texts used by the screens.
    readonly property string ok: t("ok")

    function t(key) {
        var texts = _data[_language]
        var text = texts ? texts[key] : undefined
        if (typeof text !== "string" || text.length === 0)
            return ""
        return _withUnits(text)
    }

    // The text of a key for a count, the count not filled in: the key's "_one" text for
    // exactly one where the table has it (the rule of Lang::counted on the C++ side).
    function n(key, count) {
        var texts = _data[_language]
        var one = texts && Number(count) === 1 ? texts[key + "_one"] : undefined
        return (typeof one === "string" && one.length > 0) ? _withUnits(one) : t(key)
    }

    function _withUnits(text) {
        if (text.indexOf("{") < 0)
            return text
        var inches = _unit === "in"
        var result = text.split("{mm2}").join(inches ? "in²" : "mm²")
        result = result.split("{cm2}").join(inches ? "in²" : "cm²")
        result = result.split("{cm3}").join(inches ? "in³" : "cm³")
        result = result.split("{mm}").join(inches ? "in" : "mm")
        result = result.split("{cm}").join(inches ? "in" : "cm")
        return _expandLengthTokens(result, inches)
    }

    function _expandLengthTokens(text, inches) {
        if (text.indexOf("{len") < 0)
            return text
        var pattern = /\{(len|lenv|lencm|lencmv):(-?[0-9]+(?:[.,][0-9]+)?)\}/g
        return text.replace(pattern, function(match, kind, literal) {
            var centimetres = kind.indexOf("lencm") === 0
            var valueOnly = kind.charAt(kind.length - 1) === "v"
            var valueText
            var unit
            if (inches) {
                var comma = literal.indexOf(",") >= 0
                var n = parseFloat(literal.replace(",", "."))
                var x = centimetres ? n * 10 / 25.4 : n / 25.4
                var decimals = (Math.abs(x) > 0 && Math.abs(x) < 0.1) ? 3 : 2
                valueText = x.toFixed(decimals)
                if (comma)
                    valueText = valueText.replace(".", ",")
                unit = "in"
            } else {
                valueText = literal
                unit = centimetres ? "cm" : "mm"
            }
            return valueOnly ? valueText : valueText + " " + unit
        })
    }

    // Numbers: no grouping, "," under Turkish and Italian, "." under English.
    readonly property string decimalSeparator: _language === "en" ? "." : ","

    function num(value, decimals) {
        var d = (decimals === undefined) ? 1 : Math.max(0, decimals)
        return Number(value).toFixed(d).replace(".", decimalSeparator)
    }

    // Lengths are millimetres; only the text is in inches.
    function lenSuffix() {
        return _unit === "in" ? "in" : "mm"
    }

    function lenValue(mm, decimals) {
        var d = (decimals === undefined) ? 1 : decimals
        if (_unit === "in")
            return num(mm / 25.4, Math.max(2, d))
        return num(mm, d)
    }

    function lenText(mm, decimals) {
        return lenValue(mm, decimals) + " " + lenSuffix()
    }

    function lenToMm(shown) {
        return _unit === "in" ? shown * 25.4 : shown
    }

    // Patient identifiers follow the UI language.
    readonly property string patientIdKind: _language === "tr" ? "tc" : (_language === "it" ? "cf" : "free")
    readonly property int patientIdMaxLength: patientIdKind === "tc" ? 11 : (patientIdKind === "cf" ? 16 : 32)
    readonly property var patientIdPattern: patientIdKind === "tc" ? /^[0-9]*$/
                                          : (patientIdKind === "cf" ? /^[A-Za-z0-9]*$/ : /^.*$/)

    // The regional table and dialling prefix of the patient forms follow the UI language too;
    // a language without a table ("en") gets free-text fields.
    readonly property string regionCode: _language === "tr" ? "TR" : (_language === "it" ? "IT" : "")
    readonly property string phonePrefix: _language === "it" ? "+39" : "+90"

    function normalizePatientId(text) {
        return _bridge ? _bridge.normalizePatientId(_language, text) : text
    }

    function isValidPatientId(text) {
        return _bridge ? _bridge.isValidPatientId(_language, text) : true
    }

    function patientIdShowInvalid(text) {
        if (patientIdKind !== "tc" && patientIdKind !== "cf")
            return false
        if (!text || text.length !== patientIdMaxLength)
            return false
        return !isValidPatientId(text)
    }
}
