import QtQuick

// The animated intro: background, a sweeping glow, three rings and the logo growing in,
// the brand texts and loading dots fading in; after 3.5 s the whole scene fades out and
// then reports introFinished() once. Reads the context property "introTagline".
Item {
    id: intro
    objectName: "introScreen"
    width: 960
    height: 600

    signal introFinished()

    readonly property string tagline: typeof introTagline !== "undefined" && introTagline
                                      ? introTagline : "Digital Prosthesis Designer"

    Rectangle {
        anchors.fill: parent
        radius: 20
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#0f172a" }
            GradientStop { position: 1.0; color: "#1e293b" }
        }
        clip: true

        Rectangle {
            id: glow
            anchors.fill: parent
            radius: 20
            opacity: 0.3
            property real sweep: -0.3
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: Math.max(0.0, Math.min(1.0, glow.sweep)); color: Qt.rgba(0.231, 0.509, 0.965, 0.55) }
                GradientStop { position: 1.0; color: "transparent" }
            }
            NumberAnimation on sweep {
                from: -0.3
                to: 1.0
                duration: 3000
                easing.type: Easing.InOutQuad
                loops: Animation.Infinite
            }
        }

        Image {
            anchors.fill: parent
            source: "qrc:/src/resources/banner.png"
            fillMode: Image.PreserveAspectCrop
            opacity: 0.15
            visible: status === Image.Ready
        }
    }

    Repeater {
        model: [{ size: 150, alpha: 0.10, delay: 500 }, { size: 210, alpha: 0.07, delay: 700 },
                { size: 270, alpha: 0.04, delay: 900 }]
        delegate: Rectangle {
            required property var modelData
            anchors.centerIn: parent
            width: modelData.size
            height: modelData.size
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(1, 1, 1, modelData.alpha)
            scale: 0
            opacity: 0
            SequentialAnimation on scale {
                PauseAnimation { duration: modelData.delay }
                NumberAnimation { from: 0; to: 1; duration: 1000; easing.type: Easing.OutBack }
            }
            SequentialAnimation on opacity {
                PauseAnimation { duration: modelData.delay }
                NumberAnimation { from: 0; to: 1; duration: 800 }
            }
        }
    }

    Image {
        anchors.centerIn: parent
        width: 150
        height: 150
        source: "qrc:/src/resources/logo3.svg"
        sourceSize: Qt.size(150, 150)
        scale: 0
        opacity: 0
        SequentialAnimation on scale {
            PauseAnimation { duration: 800 }
            NumberAnimation { from: 0; to: 1.2; duration: 600; easing.type: Easing.OutBack }
            NumberAnimation { to: 1.0; duration: 200 }
        }
        SequentialAnimation on opacity {
            PauseAnimation { duration: 800 }
            NumberAnimation { from: 0; to: 1; duration: 600 }
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        spacing: 4
        opacity: 0
        SequentialAnimation on opacity {
            PauseAnimation { duration: 1800 }
            NumberAnimation { from: 0; to: 1; duration: 800 }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            Repeater {
                model: ["FENDRAL", "Labs"]
                delegate: Text {
                    required property string modelData
                    text: modelData
                    font.family: "Inter"
                    font.pixelSize: 32
                    font.weight: Font.DemiBold
                    font.letterSpacing: 8
                    color: "white"
                }
            }
        }
        Text {
            objectName: "introTaglineText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: intro.tagline
            font.pixelSize: 13
            font.letterSpacing: 2
            color: "white"
            opacity: 0.72
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
        spacing: 8
        opacity: 0
        SequentialAnimation on opacity {
            PauseAnimation { duration: 1800 }
            NumberAnimation { from: 0; to: 1; duration: 600 }
        }
        Repeater {
            model: 3
            delegate: Rectangle {
                required property int index
                width: 6
                height: 6
                radius: 3
                color: "white"
                opacity: 0.3
                SequentialAnimation on opacity {
                    loops: Animation.Infinite
                    NumberAnimation { from: 0.3; to: 1.0; duration: 400 }
                    PauseAnimation { duration: index * 200 }
                    NumberAnimation { from: 1.0; to: 0.3; duration: 400 }
                    PauseAnimation { duration: (2 - index) * 200 }
                }
            }
        }
    }

    Timer {
        interval: 3500
        running: true
        onTriggered: fadeOut.start()
    }
    NumberAnimation {
        id: fadeOut
        target: intro
        property: "opacity"
        from: 1
        to: 0
        duration: 500
        easing.type: Easing.InOutQuad
        onFinished: intro.introFinished()
    }
}
