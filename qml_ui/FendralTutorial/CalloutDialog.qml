import QtQuick
import FendralTheme
import FendralLang
import "CalloutPlacement.js" as Placement

// The tour's card: chapter, title, text, media or demo, and its buttons, placed beside the
// target without covering the fixed panels.
Item {
    id: card
    property rect anchorRect: Qt.rect(0, 0, 0, 0)
    property string title: ""
    property string body: ""
    property string ctaText: ""
    property bool showBack: true
    property bool showSkip: true
    property bool showCta: true
    property bool ctaEnabled: true
    property bool stepDone: false
    property int stepCurrent: 0
    property int stepTotal: 0
    property bool showStepIndicator: true
    property string miniDemoSource: ""
    property var media: ({})
    property string chapterTitle: ""
    property int chapterStepCurrent: 0
    property int chapterStepTotal: 0
    property bool targetMissing: false
    property string navActionText: ""
    property string navNote: ""
    property var avoidRects: []
    property bool reduceMotion: false
    signal ctaClicked()
    signal backClicked()
    signal skipClicked()
    signal closeClicked()
    signal navigateClicked()

    Accessible.role: Accessible.Dialog
    Accessible.name: title
    Accessible.description: body

    readonly property real parentWidth: parent ? parent.width : 0
    readonly property real parentHeight: parent ? parent.height : 0
    readonly property bool navOffered: targetMissing && navActionText !== ""
    readonly property bool missingNoteShown: targetMissing && (!navOffered || navNote !== "")
    readonly property bool mediaShown: media !== undefined && media !== null && !!media.source
    readonly property bool demoShown: miniDemoSource !== "" && !mediaShown
    readonly property real availableHeight: parentHeight - 48
    readonly property real otherHeight: 4 + 32 + 3 * 8 + 4 + titleRow.height + bodyText.height + footer.height
                                        + (chapterLine.visible ? chapterLine.height + 8 : 0)
                                        + (missingNote.visible ? missingNote.height + 8 : 0)
                                        + (navRow.visible ? navRow.height + 8 : 0)

    readonly property real footerNaturalWidth: (indicator.visible ? indicator.implicitWidth + 16 : 0) + buttons.implicitWidth
    width: Placement.cardWidth(parentWidth, footerNaturalWidth)
    height: content.implicitHeight + 4 + 32
    readonly property var spot: Placement.place(anchorRect, width, height, parentWidth, parentHeight,
                                                avoidRects ? avoidRects : [])
    x: spot.x
    y: spot.y + lift
    property real lift: 0
    Behavior on x { NumberAnimation { duration: card.reduceMotion ? 0 : 280; easing.type: Easing.OutCubic } }
    Behavior on y { enabled: !appear.running; NumberAnimation { duration: card.reduceMotion ? 0 : 280; easing.type: Easing.OutCubic } }
    Behavior on width { NumberAnimation { duration: card.reduceMotion ? 0 : 280; easing.type: Easing.OutCubic } }

    ParallelAnimation {
        id: appear
        NumberAnimation { target: card; property: "opacity"; from: 0; to: 1; duration: card.reduceMotion ? 0 : 220; easing.type: Easing.OutCubic }
        NumberAnimation { target: card; property: "lift"; from: 12; to: 0; duration: card.reduceMotion ? 0 : 220; easing.type: Easing.OutCubic }
    }
    Component.onCompleted: appear.restart()
    onTitleChanged: appear.restart()

    Repeater {
        model: 3
        Rectangle {
            readonly property int out: 3 * (index + 1)
            x: -out
            y: -out
            width: card.width + 2 * out
            height: card.height + 2 * out
            radius: 12 + out
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, Math.max(0, (Colors.darkMode ? 0.18 : 0.06) - 0.03 * index))
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Colors.cardBackground
        border.width: 1
        border.color: Colors.border
        clip: true
        Rectangle {
            height: 4
            width: parent.width
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Colors.primary }
                GradientStop { position: 1; color: Qt.lighter(Colors.primary, 1.25) }
            }
        }
    }

    Column {
        id: content
        x: 16
        y: 4 + 16
        width: card.width - 32
        spacing: 8
        Text {
            id: chapterLine
            visible: card.chapterTitle !== "" && card.chapterStepTotal > 0
            width: parent.width
            text: card.chapterTitle + "  \u00b7  " + card.chapterStepCurrent + "/" + card.chapterStepTotal
            color: Colors.primary
            font.pixelSize: 12
            font.bold: true
            elide: Text.ElideRight
        }
        Item {
            id: titleRow
            width: parent.width
            height: Math.max(titleText.implicitHeight, closeButton.height)
            Text {
                id: titleText
                width: parent.width - closeButton.width - 8
                text: card.title
                textFormat: Text.StyledText
                wrapMode: Text.Wrap
                color: Colors.textPrimary
                font.pixelSize: 16
                font.bold: true
            }
            CalloutCloseButton {
                id: closeButton
                objectName: "tutorial.callout.closeButton"
                anchors.right: parent.right
                onClicked: card.closeClicked()
            }
        }
        Text {
            id: bodyText
            width: parent.width
            text: card.body
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            color: Colors.textPrimary
            font.pixelSize: 13
            lineHeight: 1.15
        }
        Text {
            id: missingNote
            visible: card.missingNoteShown
            width: parent.width
            wrapMode: Text.Wrap
            font.pixelSize: 12
            text: card.navOffered ? card.navNote : "\u26a0 " + Lang.t("tut_target_missing")
            color: card.navOffered ? Colors.textSecondary : "#f59e0b"
        }
        Row {
            id: navRow
            visible: card.navOffered
            CalloutPrimaryButton {
                objectName: "tutorial.callout.navigateButton"
                text: card.navActionText
                onClicked: card.navigateClicked()
            }
        }
        TutorialMediaView {
            id: mediaView
            visible: card.mediaShown
            width: parent.width
            height: visible ? Math.max(110, Math.min(Math.round(width * aspect), 200, card.availableHeight - card.otherHeight)) : 0
            media: card.media
            reduceMotion: card.reduceMotion
        }
        MiniDemoFrame {
            visible: card.demoShown
            width: parent.width
            height: visible ? Math.max(0, Math.min(160, card.availableHeight - card.otherHeight)) : 0
            source: visible ? card.miniDemoSource : ""
        }
        Row {
            id: footer
            width: parent.width
            spacing: 8
            StepIndicator {
                id: indicator
                visible: card.showStepIndicator && card.stepTotal > 0
                current: card.stepCurrent
                total: card.stepTotal
            }
            Item {
                height: 1
                width: Math.max(0, footer.width - indicator.width * (indicator.visible ? 1 : 0) - buttons.width - footer.spacing * 2)
            }
            Row {
                id: buttons
                spacing: 8
                CalloutGhostButton {
                    objectName: "tutorial.callout.skipButton"
                    visible: card.showSkip
                    text: Lang.t("tut_action_skip")
                    onClicked: card.skipClicked()
                }
                CalloutGhostButton {
                    objectName: "tutorial.callout.backButton"
                    visible: card.showBack
                    text: Lang.t("tut_action_back")
                    onClicked: card.backClicked()
                }
                Text {
                    objectName: "tutorial.callout.doneMark"
                    visible: card.stepDone
                    text: "\u2713"
                    color: "#22c55e"
                    font.pixelSize: Math.round(13 * 1.4)
                    anchors.verticalCenter: parent.verticalCenter
                }
                CalloutPrimaryButton {
                    objectName: "tutorial.callout.ctaButton"
                    visible: card.showCta
                    enabled: card.ctaEnabled
                    opacity: enabled ? 1 : 0.4
                    text: card.ctaText !== "" ? card.ctaText : Lang.t("tut_cta_continue")
                    onClicked: card.ctaClicked()
                }
            }
        }
    }
}
