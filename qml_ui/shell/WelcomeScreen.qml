import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FendralBridge
import FendralLang
import FendralTheme

// The signed-in user's start page: the chosen patient, the products to design with, and the
// ways to the patient registry, the settings and signing out.
Item {
    id: welcome

    property string patientName: ""

    signal productChosen(string name, string variant)
    signal patientsRequested()
    signal settingsRequested()

    // "name" selects the workspace and never changes; the user reads the translation of
    // "titleKey". "cnc" opens the milling variant.
    readonly property var products: [
        { name: "Zazo Duroda Zezezozi", titleKey: "product_head_analysis", variants: [""] },
        { name: "Vava Vuvavi Rodezi", titleKey: "product_helmet_design", variants: [""] },
        { name: "AFO", titleKey: "product_afo", variants: ["", "cnc"] },
        { name: "Lower Extremity", titleKey: "product_lower_extremity", variants: ["", "cnc"] },
        { name: "Upper Extremity", titleKey: "product_upper_extremity", variants: [""] },
        { name: "Selection", titleKey: "product_upper_extremity_selection", variants: [""] },
        { name: "Splint", titleKey: "product_splint", variants: [""] },
        { name: "Insoles", titleKey: "product_insoles", variants: [""] },
        { name: "Scoliosis", titleKey: "product_scoliosis", variants: [""] },
        { name: "Compare Models", titleKey: "product_compare_models", variants: [""] }
    ]

    // Why the update program could not be started, when it could not.
    property string updateError: ""

    // The check runs only when the user keeps "check on launch" on; the service decides.
    Component.onCompleted: UpdateService.checkForUpdate()

    Connections {
        target: UpdateService
        function onErrorOccurred(error) { welcome.updateError = error }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.padding * 2
        spacing: Theme.spacing * 2

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing

            Text {
                objectName: "welcomeTitle"
                text: Lang.t("shell_welcome_title")
                font.pixelSize: 24
                font.weight: Font.Bold
                color: Colors.textPrimary
                Layout.fillWidth: true
            }
            Text {
                objectName: "currentUserText"
                text: QmlBridge.currentUser
                color: Colors.textSecondary
            }
            // The buttons take their text's width themselves: a layout given a new width hint
            // while it is laying out keeps the old one, and cut "Impostazioni" after a switch
            // to Italian. The row's width is handed to the layout once it has laid out.
            Row {
                id: barButtons
                spacing: Theme.spacing
                onImplicitWidthChanged: Qt.callLater(function() { barButtons.Layout.preferredWidth = barButtons.implicitWidth })
                Button {
                    objectName: "settingsButton"
                    text: Lang.t("shell_settings")
                    onClicked: welcome.settingsRequested()
                }
                Button {
                    objectName: "logoutButton"
                    text: Lang.t("shell_sign_out")
                    onClicked: QmlBridge.logout()
                }
            }
        }

        Rectangle {
            objectName: "updateAvailableBanner"
            visible: UpdateService.updateAvailable
            Layout.fillWidth: true
            implicitHeight: updateRow.implicitHeight + 2 * Theme.padding
            radius: Theme.radius
            color: UpdateService.updateMandatory ? "#fef3c7" : "#eff6ff"
            border.color: UpdateService.updateMandatory ? "#f59e0b" : "#bfdbfe"

            RowLayout {
                id: updateRow
                anchors.fill: parent
                anchors.margins: Theme.padding
                spacing: Theme.spacing

                Text {
                    objectName: "updateAvailableText"
                    text: Lang.t(UpdateService.updateMandatory ? "welcome_update_mandatory"
                                                               : "welcome_update_available")
                              .replace("%1", UpdateService.latestVersion)
                    color: UpdateService.updateMandatory ? "#92400e" : "#1e3a8a"
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Text {
                    objectName: "updateErrorText"
                    visible: welcome.updateError.length > 0
                    text: welcome.updateError
                    color: Colors.fixed.red500
                    wrapMode: Text.WordWrap
                    Layout.maximumWidth: 320
                }
                // Hands over to the update program, which ends this run.
                Button {
                    objectName: "updateNowButton"
                    text: Lang.t("welcome_update_now")
                    onClicked: UpdateService.startUpdate(false)
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: patientRow.implicitHeight + 2 * Theme.padding
            radius: Theme.radius
            color: Colors.cardBackground
            border.color: Colors.border

            RowLayout {
                id: patientRow
                anchors.fill: parent
                anchors.margins: Theme.padding
                spacing: Theme.spacing

                Text {
                    objectName: "selectedPatientText"
                    text: welcome.patientName.length > 0 ? welcome.patientName : Lang.t("shell_no_patient_selected")
                    color: Colors.textPrimary
                    font.pixelSize: 15
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "patientsButton"
                    text: Lang.t("shell_patients")
                    onClicked: welcome.patientsRequested()
                }
            }
        }

        Text {
            text: Lang.t("shell_choose_product")
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Colors.textPrimary
        }

        // The product cards scroll when the window is too low to show them all.
        ScrollView {
            id: productScroll
            objectName: "productScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            contentHeight: productGrid.implicitHeight
            clip: true
            // Cards out of view keep the scroll bar in sight, so the user knows to scroll.
            ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

            GridLayout {
                id: productGrid
                objectName: "productGrid"
                width: productScroll.availableWidth
                columns: Math.max(1, Math.floor(width / 260))
                rowSpacing: Theme.spacing
                columnSpacing: Theme.spacing

                Repeater {
                    model: welcome.products

                    delegate: Rectangle {
                        id: tile

                        required property var modelData
                        readonly property string productName: modelData.name

                        objectName: "productCard:" + productName
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        implicitHeight: Math.max(96, tileColumn.implicitHeight + 2 * Theme.padding)
                        radius: Theme.radius
                        color: Colors.cardBackground
                        border.color: Colors.border

                        Column {
                            id: tileColumn
                            anchors.fill: parent
                            anchors.margins: Theme.padding
                            spacing: 8

                            Text {
                                objectName: "productTitle:" + tile.productName
                                text: Lang.t(tile.modelData.titleKey)
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                color: Colors.textPrimary
                            }
                            // The buttons go on to a second line where one is too narrow for them.
                            Flow {
                                width: parent.width
                                spacing: 8

                                Repeater {
                                    model: tile.modelData.variants

                                    delegate: Button {
                                        required property string modelData

                                        objectName: "product:" + tile.productName + ":" + modelData
                                        text: modelData === "cnc" ? Lang.t("shell_product_cnc")
                                                                  : Lang.t("shell_product_open")
                                        onClicked: welcome.productChosen(tile.productName, modelData)
                                    }
                                }
                                // The product's training case: a sample scan and its first-case tour.
                                Button {
                                    objectName: "product:" + tile.productName + ":training"
                                    visible: QmlBridge.hasTrainingCase(tile.productName)
                                    text: Lang.t("shell_product_training")
                                    onClicked: welcome.productChosen(tile.productName, "training")
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
