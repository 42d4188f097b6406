import QtQuick
import FendralTheme

// A recorded clip (frames cut from its sheet by the "tutorialclip" provider) or a still.
Item {
    id: view
    property var media: ({})
    property bool reduceMotion: false
    property bool userPaused: false
    property int frame: 0
    readonly property bool isClip: media && media.kind === "clip"
    readonly property real aspect: media && media.frameWidth > 0 && media.frameHeight > 0
                                   ? media.frameHeight / media.frameWidth : 0.75
    readonly property bool playing: isClip && visible && !reduceMotion && !userPaused

    function restart() {
        frame = isClip && reduceMotion && media.posterFrame !== undefined ? media.posterFrame : 0
    }
    onMediaChanged: { userPaused = false; restart() }
    onReduceMotionChanged: restart()
    Component.onCompleted: restart()

    Timer {
        running: view.playing
        repeat: true
        interval: Math.max(16, Math.round(1000 / (view.media && view.media.fps > 0 ? view.media.fps : 12)))
        onTriggered: view.frame = (view.frame + 1) % Math.max(1, view.media.frameCount || 1)
    }
    Image {
        anchors.fill: parent
        fillMode: Image.PreserveAspectFit
        asynchronous: false
        cache: !view.isClip
        mipmap: !view.isClip
        source: !view.media || !view.media.source ? ""
                : (view.isClip ? "image://tutorialclip/" + view.media.frameWidth + "x" + view.media.frameHeight + "/"
                                 + view.frame + "/" + encodeURIComponent(view.media.path)
                               : view.media.source)
    }
    MouseArea {
        anchors.fill: parent
        enabled: view.isClip && !view.reduceMotion
        onClicked: view.userPaused = !view.userPaused
    }
    Rectangle {
        visible: view.userPaused && !view.reduceMotion
        width: 22
        height: 22
        radius: 11
        color: Qt.rgba(0, 0, 0, 0.6)
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        Text { anchors.centerIn: parent; text: "\u25B6"; color: "white"; font.pixelSize: 11 }
    }
}
