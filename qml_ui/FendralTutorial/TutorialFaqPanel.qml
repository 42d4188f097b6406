import QtQuick
import QtQuick.Controls
import FendralTheme

// The workspace's questions and answers: search, tool chips, and cards that open to their
// answer, clip and "show me" button. Everything comes from the controller "_faq".
Rectangle {
    id: panel
    color: Colors.background
    readonly property var faq: (typeof _faq !== "undefined") ? _faq : null
    readonly property var labels: faq ? faq.labels : ({})

    Column {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Row {
            width: parent.width
            spacing: 8
            Text {
                width: parent.width - backButton.width - 8
                text: panel.labels.title || ""
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Colors.textPrimary
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
            CalloutGhostButton {
                id: backButton
                objectName: "tutorial.faq.backButton"
                text: panel.labels.back || ""
                onClicked: if (panel.faq) panel.faq.close()
            }
        }
        TextField {
            id: search
            objectName: "tutorial.faq.search"
            width: parent.width
            placeholderText: panel.labels.search || ""
            text: panel.faq ? panel.faq.query : ""
            onTextEdited: if (panel.faq && text !== panel.faq.query) panel.faq.query = text
            Component.onCompleted: forceActiveFocus()
            background: Rectangle {
                radius: 8
                color: Colors.cardBackground
                border.width: search.activeFocus ? 2 : 1
                border.color: search.activeFocus ? Colors.primary : Colors.border
            }
        }
        Flow {
            width: parent.width
            spacing: 6
            visible: panel.faq !== null && panel.faq.chips.length > 0
            Repeater {
                model: panel.faq && panel.faq.chips.length > 0
                       ? [{ tag: "", label: panel.labels.allTags || "" }].concat(panel.faq.chips) : []
                Rectangle {
                    readonly property bool chosen: panel.faq && panel.faq.activeTag === modelData.tag
                    height: 26
                    width: chipText.implicitWidth + 20
                    radius: 13
                    color: chosen ? Colors.primary : Colors.controlBackground
                    Text {
                        id: chipText
                        anchors.centerIn: parent
                        text: modelData.label
                        color: parent.chosen ? "white" : Colors.textPrimary
                        font.pixelSize: 12
                    }
                    MouseArea { anchors.fill: parent; onClicked: panel.faq.activeTag = modelData.tag }
                }
            }
        }
        Item {
            width: parent.width
            height: 24 + emptyText.implicitHeight
            visible: panel.faq !== null && panel.faq.results.length === 0
            Text {
                id: emptyText
                y: 24
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: panel.labels.empty || ""
                color: Colors.textSecondary
            }
        }
        ListView {
            id: list
            width: parent.width
            height: panel.height - y - 16
            clip: true
            spacing: 8
            model: panel.faq ? panel.faq.results : []
            ScrollBar.vertical: ScrollBar { }
            delegate: Rectangle {
                width: list.width - 12
                height: card.implicitHeight + 20
                radius: 10
                color: Colors.cardBackground
                border.width: 1
                border.color: modelData.expanded ? Colors.primary : Colors.border
                Column {
                    id: card
                    x: 12
                    y: 10
                    width: parent.width - 24
                    spacing: 8
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: (modelData.expanded ? "\u25be  " : "\u25b8  ") + modelData.question
                        color: Colors.textPrimary
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        MouseArea { anchors.fill: parent; onClicked: panel.faq.toggleExpanded(modelData.id) }
                    }
                    Text {
                        visible: modelData.expanded
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.StyledText
                        text: modelData.answer || ""
                        color: Colors.textPrimary
                        font.pixelSize: 13
                    }
                    TutorialMediaView {
                        visible: modelData.expanded && modelData.media !== undefined && !!modelData.media.source
                        width: parent.width
                        height: visible ? width * aspect : 0
                        media: modelData.media || ({})
                    }
                    CalloutPrimaryButton {
                        visible: modelData.expanded && modelData.canShowMe
                        text: panel.labels.showMe || ""
                        onClicked: panel.faq.showMe(modelData.id)
                    }
                }
            }
        }
    }
}
