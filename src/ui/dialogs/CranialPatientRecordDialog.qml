import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// The patient and clinic form of the clinical reports. `backend` is the dialog: its prefill
// texts fill the fields, doAccept receives the checked form, doReject closes it.
Item {
    id: form

    readonly property bool dark: SettingsService.darkMode
    readonly property color primary: Colors.accentStrong
    readonly property color cardColor: dark ? "#1e293b" : "#ffffff"
    readonly property color textColor: dark ? "#e2e8f0" : "#1e293b"
    readonly property color mutedColor: dark ? "#94a3b8" : "#64748b"
    readonly property color errorColor: "#ef4444"
    readonly property bool inches: Lang._unit === "in"
    readonly property var genders: [{ value: "Erkek", key: "gender_male" },
                                    { value: "Kadın", key: "gender_female" },
                                    { value: "Diğer", key: "gender_other" }]
    property bool saveTried: false

    // d.m.yyyy with one separator (".", "/" or "-") used twice; a real day of 1900-2100.
    function validDate(text) {
        const m = /^(\d{1,2})([.\/-])(\d{1,2})\2(\d{4})$/.exec(text.trim())
        if (!m)
            return false
        const day = parseInt(m[1], 10), month = parseInt(m[3], 10), year = parseInt(m[4], 10)
        if (year < 1900 || year > 2100 || month < 1 || month > 12 || day < 1)
            return false
        return day <= new Date(year, month, 0).getDate()
    }
    // The complete shape of a date with any mix of separators: shown in error while typing.
    function looksComplete(text) {
        return /^\d{1,2}[.\/-]\d{1,2}[.\/-]\d{4}$/.test(text.trim())
    }
    function dateInError(text) {
        const t = text.trim()
        return t.length > 0 && !validDate(t) && (saveTried || looksComplete(t))
    }
    function normaliseDate(text) {
        const t = text.trim()
        if (!validDate(t))
            return text
        const parts = t.split(/[.\/-]/)
        return parts[0].padStart(2, "0") + "." + parts[1].padStart(2, "0") + "." + parts[2]
    }
    function tapeNumber() {
        const n = Number(tapeField.text.trim().replace(",", "."))
        return tapeField.text.trim().length === 0 || isNaN(n) ? NaN : n
    }
    function tapeCentimetres() {
        const n = tapeNumber()
        return inches ? n * 2.54 : n
    }
    function tapeInvalid() {
        if (tapeField.text.trim().length === 0)
            return false
        const cm = tapeCentimetres()
        return isNaN(cm) || cm < 30 || cm > 60
    }
    function tapeForAccept() {
        if (!inches)
            return tapeField.text.trim()
        const cm = tapeCentimetres()
        return isNaN(cm) ? tapeField.text.trim() : cm.toFixed(2)
    }
    function dateFieldInvalid(field) {
        const t = field.text.trim()
        return t.length > 0 && !validDate(t)
    }
    // [field item, label key] of every invalid field, in form order.
    function invalidFields() {
        const list = []
        if (nameField.text.trim().length === 0)
            list.push([nameField, "cranial_rec_isim_soyisim"])
        if (dateFieldInvalid(birthField))
            list.push([birthField, "cranial_rec_dogum_tarihi"])
        if (genderBox.currentIndex < 0)
            list.push([genderBox, "cranial_rec_cinsiyet"])
        if (backend.treatmentFieldsShown && dateFieldInvalid(helmetStartField))
            list.push([helmetStartField, "cranial_rec_kask_baslangic"])
        if (backend.treatmentFieldsShown && tapeInvalid())
            list.push([tapeField, "cranial_rec_ofc_kisa"])
        if (dateFieldInvalid(evalField))
            list.push([evalField, "cranial_rec_degerlendirme_tarihi"])
        return list
    }
    readonly property var invalid: invalidFields()

    function save() {
        if (invalid.length > 0) {
            saveTried = true
            const first = invalid[0][0]
            if (first === genderBox) {
                genderBox.forceActiveFocus()
                genderBox.popup.open()
            } else {
                const y = first.mapToItem(scroller.contentItem, 0, 0).y
                const range = Math.max(0, scroller.contentHeight - scroller.height)
                scroller.contentY = Math.max(0, Math.min(range, y - 40))
                first.forceActiveFocus()
            }
            return
        }
        backend.doAccept(nameField.text.trim(), normaliseDate(birthField.text), genders[genderBox.currentIndex].value,
                         doctorField.text.trim(), diagnosisField.text.trim(), notesField.text,
                         normaliseDate(evalField.text), clinicField.text.trim(), backend.prefillClinicLogoPath,
                         treatmentField.text.trim(), normaliseDate(helmetStartField.text), hoursField.text.trim(),
                         rulerBox.checked, tapeForAccept())
    }

    component FieldLabel: Text {
        property bool required: false
        color: form.textColor
        font.pixelSize: 12
        font.weight: Font.DemiBold
        textFormat: Text.PlainText
    }
    component ErrorLine: Text {
        color: form.errorColor
        font.pixelSize: 11
        visible: text.length > 0
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.45
        MouseArea {
            anchors.fill: parent
            onClicked: backend.doReject()
        }
    }

    Rectangle {
        id: card
        objectName: "tutorial.cranialReport.patientFormCard"
        width: 540
        height: Math.min(header.height + formColumn.implicitHeight + 32 + footer.height, form.height - 32)
        anchors.centerIn: parent
        radius: 12
        color: form.cardColor
        clip: true
        // Clicks on the card stay on the card.
        MouseArea {
            anchors.fill: parent
        }

        Rectangle {
            id: header
            width: parent.width
            height: 52
            color: form.primary
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                text: backend.titleText
                color: "white"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "cranialRecordClose"
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                text: "×"
                color: "white"
                font.pixelSize: 16
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -8
                    onClicked: backend.doReject()
                }
            }
        }

        Flickable {
            id: scroller
            anchors.top: header.bottom
            anchors.bottom: footer.top
            anchors.left: parent.left
            anchors.right: parent.right
            contentHeight: formColumn.implicitHeight + 32
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: formColumn
                x: 20
                y: 16
                width: scroller.width - 40
                spacing: 6

                FieldLabel { text: Lang.t("cranial_rec_isim_soyisim") + " *" }
                TextField {
                    id: nameField
                    objectName: "tutorial.cranialReport.patientNameInput"
                    text: backend.prefillFullName
                    placeholderText: Lang.t("cranial_rec_ad_soyad")
                    Layout.fillWidth: true
                }
                ErrorLine { text: form.saveTried && nameField.text.trim().length === 0 ? Lang.t("hk_err_zorunlu_alan") : "" }

                FieldLabel { text: Lang.t("cranial_rec_dogum_tarihi") }
                TextField {
                    id: birthField
                    objectName: "cranialRecordBirthDate"
                    text: backend.prefillBirthDate
                    placeholderText: Lang.t("cranial_rec_tarih_placeholder")
                    Layout.fillWidth: true
                }
                ErrorLine { text: form.dateInError(birthField.text) ? Lang.t("cranial_rec_gecersiz_tarih_gg_aa_yyyy") : "" }

                FieldLabel { text: Lang.t("cranial_rec_cinsiyet") + " *" }
                ComboBox {
                    id: genderBox
                    objectName: "cranialRecordGender"
                    model: form.genders.map(g => Lang.t(g.key))
                    currentIndex: form.genders.findIndex(g => g.value === backend.prefillGender)
                    displayText: currentIndex < 0 ? Lang.t("cranial_rec_cinsiyet_secin") : currentText
                    // A sex the brace record holds is shown as given.
                    enabled: !backend.genderGiven
                    Layout.fillWidth: true
                }
                ErrorLine { text: form.saveTried && genderBox.currentIndex < 0 ? Lang.t("hk_err_zorunlu_alan") : "" }

                FieldLabel { text: Lang.t("cranial_rec_doktor") }
                TextField {
                    id: doctorField
                    text: backend.prefillDoctorName
                    placeholderText: Lang.t("cranial_rec_dr_ad_soyad")
                    Layout.fillWidth: true
                }
                FieldLabel { text: Lang.t("cranial_rec_tani") }
                TextField {
                    id: diagnosisField
                    text: backend.prefillDiagnosis
                    placeholderText: Lang.t("cranial_rec_tani_bilgisi")
                    Layout.fillWidth: true
                }
                FieldLabel { text: Lang.t("notes_label") }
                TextArea {
                    id: notesField
                    text: backend.prefillNotes
                    placeholderText: Lang.t("cranial_rec_ek_notlar")
                    wrapMode: TextEdit.Wrap
                    Layout.fillWidth: true
                    Layout.preferredHeight: 70
                }

                FieldLabel {
                    visible: backend.treatmentFieldsShown
                    text: Lang.t("cranial_rec_tedavi_baglami_istege_bagli")
                }
                TextField {
                    id: treatmentField
                    visible: backend.treatmentFieldsShown
                    objectName: "cranialRecordTreatmentLabel"
                    text: backend.prefillTreatmentLabel
                    placeholderText: Lang.t("cranial_rec_etiket_kask_pozisyonlama_izlem")
                    Layout.fillWidth: true
                }
                RowLayout {
                    visible: backend.treatmentFieldsShown
                    Layout.fillWidth: true
                    TextField {
                        id: helmetStartField
                        objectName: "cranialRecordHelmetStart"
                        text: backend.prefillHelmetStartDate
                        placeholderText: Lang.t("cranial_rec_kask_basl_gg_aa_yyyy")
                        Layout.fillWidth: true
                    }
                    TextField {
                        id: hoursField
                        objectName: "cranialRecordHelmetHours"
                        text: backend.prefillHelmetDailyHours.replace(".", Lang.decimalSeparator)
                        placeholderText: Lang.t("cranial_rec_saat_gun")
                        Layout.preferredWidth: 120
                    }
                }
                ErrorLine {
                    text: backend.treatmentFieldsShown && form.dateInError(helmetStartField.text)
                          ? Lang.t("cranial_rec_gecersiz_tarih_gg_aa_yyyy") : ""
                }
                CheckBox {
                    id: rulerBox
                    visible: backend.treatmentFieldsShown
                    objectName: "cranialRecordHelmetRuler"
                    checked: backend.prefillHelmetRulerRequested
                    text: Lang.t("cranial_rec_kask_yas_cetvelini_raporda_goster")
                }

                FieldLabel {
                    visible: backend.treatmentFieldsShown
                    text: Lang.t("cranial_rec_tape_ofc")
                }
                TextField {
                    id: tapeField
                    visible: backend.treatmentFieldsShown
                    objectName: "cranialRecordTapeOfc"
                    text: {
                        const cm = Number(backend.prefillTapeOfcCm)
                        if (backend.prefillTapeOfcCm.length === 0 || isNaN(cm))
                            return ""
                        return (form.inches ? (cm / 2.54).toFixed(2) : backend.prefillTapeOfcCm)
                            .replace(".", Lang.decimalSeparator)
                    }
                    placeholderText: Lang.t("cranial_rec_tape_ofc_ph")
                    Layout.fillWidth: true
                }
                Text {
                    visible: backend.treatmentFieldsShown
                    text: form.tapeInvalid() ? Lang.t("cranial_rec_tape_ofc_invalid") : Lang.t("cranial_rec_tape_ofc_hint")
                    color: form.tapeInvalid() ? form.errorColor : form.mutedColor
                    font.pixelSize: 11
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                FieldLabel { text: Lang.t("cranial_rec_degerlendirme_tarihi") }
                TextField {
                    id: evalField
                    objectName: "cranialRecordEvalDate"
                    text: backend.prefillEvalDate
                    placeholderText: Lang.t("cranial_rec_tarih_placeholder")
                    Layout.fillWidth: true
                }
                ErrorLine { text: form.dateInError(evalField.text) ? Lang.t("cranial_rec_gecersiz_tarih_gg_aa_yyyy") : "" }

                FieldLabel { text: Lang.t("cranial_rec_klinik_logosu_pdf_her_sayfa") }
                TextField {
                    id: clinicField
                    objectName: "cranialRecordClinicName"
                    text: backend.prefillClinicName
                    placeholderText: Lang.t("cranial_rec_klinik_merkez_adi_istege_bagli")
                    Layout.fillWidth: true
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "cranialRecordLogoPath"
                        text: backend.prefillClinicLogoPath.length > 0 ? backend.prefillClinicLogoPath
                                                                       : Lang.t("cranial_rec_no_logo")
                        elide: Text.ElideMiddle
                        color: form.mutedColor
                        Layout.fillWidth: true
                    }
                    Button {
                        text: Lang.t("cranial_rec_logo_sec")
                        onClicked: backend.pickClinicLogo()
                    }
                    Button {
                        objectName: "cranialRecordRemoveLogo"
                        visible: backend.prefillClinicLogoPath.length > 0
                        text: Lang.t("remove")
                        onClicked: backend.clearClinicLogo()
                    }
                }
                Text {
                    text: Lang.t("cranial_rec_secilen_logo_ve_klinik_adi")
                    color: form.mutedColor
                    font.pixelSize: 11
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
        }

        Rectangle {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            height: 62
            color: form.dark ? "#0f172a" : "#f8fafc"

            Text {
                objectName: "tutorial.cranialReport.missingSummary"
                anchors.left: parent.left
                anchors.leftMargin: 18
                anchors.right: buttons.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                visible: form.invalid.length > 0
                text: Lang.t("form_eksik_ozet").replace("%1", form.invalid.map(f => Lang.t(f[1])).join(", "))
                color: form.errorColor
                font.pixelSize: 11
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            RowLayout {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                Button {
                    objectName: "cranialRecordCancel"
                    text: Lang.t("cancel")
                    onClicked: backend.doReject()
                }
                Button {
                    objectName: "tutorial.cranialReport.patientSaveBtn"
                    text: Lang.t("save")
                    highlighted: true
                    opacity: form.invalid.length > 0 ? 0.5 : 1.0
                    onClicked: form.save()
                }
            }
        }
    }
}
