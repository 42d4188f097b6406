import QtQuick
import FendralTheme

// The tour over the workspace: dim layer and spotlight, gesture cursor, ripple, drag path,
// confetti and the card, all driven by the bridge.
Item {
    id: overlay
    property var bridge: (typeof _tutorialBridge !== "undefined") ? _tutorialBridge : null
    visible: bridge !== null && bridge.active
    focus: true
    onVisibleChanged: if (visible) forceActiveFocus()

    // The card's keys are the tour's while it has the focus, before any workspace shortcut.
    Keys.onShortcutOverride: function(event) {
        event.accepted = event.key === Qt.Key_Escape || event.key === Qt.Key_Return
                || event.key === Qt.Key_Enter || event.key === Qt.Key_Backspace
    }
    Keys.onPressed: function(event) {
        if (!bridge)
            return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            bridge.ctaClicked()
            event.accepted = true
        } else if (event.key === Qt.Key_Backspace) {
            if (bridge.showBackButton)
                bridge.backClicked()
            event.accepted = true
        } else if (event.key === Qt.Key_Escape) {
            bridge.closeClicked()
            event.accepted = true
        }
    }

    function inside(r, px, py) {
        return px >= r.x && px <= r.x + r.width && py >= r.y && py <= r.y + r.height
    }
    function passesThrough(px, py) {
        if (!bridge || !bridge.clickThrough)
            return false
        if (inside(bridge.targetRect, px, py))
            return true
        var extra = bridge.extraTargetRects
        for (var i = 0; i < extra.length; ++i)
            if (inside(extra[i], px, py))
                return true
        return false
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: function(mouse) { mouse.accepted = !overlay.passesThrough(mouse.x, mouse.y) }
        onWheel: function(wheel) { wheel.accepted = !overlay.passesThrough(wheel.x, wheel.y) }
    }

    SpotlightOverlay {
        anchors.fill: parent
        target: overlay.bridge ? overlay.bridge.targetRect : Qt.rect(0, 0, 0, 0)
        padding: overlay.bridge ? overlay.bridge.targetPadding : 8
        cornerRadius: 12
        shape: overlay.bridge ? overlay.bridge.targetShape : "RoundedRect"
        reduceMotion: overlay.bridge ? overlay.bridge.reduceMotion : false
    }
    DragPathRenderer {
        anchors.fill: parent
        visible: overlay.bridge !== null && overlay.bridge.gestureKind === "Drag"
        fromPoint: overlay.bridge ? overlay.bridge.gestureFromPoint : Qt.point(0, 0)
        toPoint: overlay.bridge ? overlay.bridge.gestureToPoint : Qt.point(0, 0)
    }
    ClickRipple {
        id: ripple
        x: (overlay.bridge ? overlay.bridge.lastClickPoint.x : 0) - width / 2
        y: (overlay.bridge ? overlay.bridge.lastClickPoint.y : 0) - height / 2
    }
    AnimatedCursor {
        id: cursor
        z: 10
        idleBob: overlay.bridge !== null && overlay.bridge.gestureKind === "Hover"
        onClickAt: function(px, py) {
            if (overlay.bridge)
                overlay.bridge.lastClickPoint = Qt.point(px, py)
            ripple.play()
        }
    }
    Loader {
        anchors.fill: parent
        active: overlay.bridge !== null && overlay.bridge.animationKind === "ConfettiCelebrate"
        sourceComponent: ConfettiCelebrate { }
    }
    CalloutDialog {
        id: callout
        visible: overlay.bridge !== null && overlay.bridge.dialogVisible
        anchorRect: overlay.bridge ? overlay.bridge.targetRect : Qt.rect(0, 0, 0, 0)
        avoidRects: overlay.bridge ? overlay.bridge.avoidRects : []
        title: overlay.bridge ? overlay.bridge.title : ""
        body: overlay.bridge ? overlay.bridge.body : ""
        ctaText: overlay.bridge ? overlay.bridge.ctaText : ""
        showBack: overlay.bridge ? overlay.bridge.showBackButton : false
        showSkip: overlay.bridge ? overlay.bridge.skippable : false
        showCta: overlay.bridge ? overlay.bridge.showCtaButton : true
        ctaEnabled: overlay.bridge ? overlay.bridge.ctaEnabled : true
        stepDone: overlay.bridge ? overlay.bridge.stepDone : false
        stepCurrent: overlay.bridge ? overlay.bridge.stepCurrent : 0
        stepTotal: overlay.bridge ? overlay.bridge.stepTotal : 0
        chapterTitle: overlay.bridge ? overlay.bridge.chapterTitle : ""
        chapterStepCurrent: overlay.bridge ? overlay.bridge.chapterStepCurrent : 0
        chapterStepTotal: overlay.bridge ? overlay.bridge.chapterStepTotal : 0
        targetMissing: overlay.bridge ? overlay.bridge.targetMissing : false
        navActionText: overlay.bridge ? overlay.bridge.navActionText : ""
        navNote: overlay.bridge ? overlay.bridge.navNote : ""
        miniDemoSource: overlay.bridge ? overlay.bridge.miniDemoSource : ""
        media: overlay.bridge ? overlay.bridge.media : ({})
        reduceMotion: overlay.bridge ? overlay.bridge.reduceMotion : false
        onCtaClicked: overlay.bridge.ctaClicked()
        onBackClicked: overlay.bridge.backClicked()
        onSkipClicked: overlay.bridge.skipClicked()
        onCloseClicked: overlay.bridge.closeClicked()
        onNavigateClicked: overlay.bridge.navigateClicked()
        function report() {
            if (!overlay.bridge)
                return
            if (visible)
                overlay.bridge.setCardRect(Qt.rect(x - 8, y - 8, width + 16, height + 16))
            else
                overlay.bridge.setCardRect(Qt.rect(0, 0, 0, 0))
        }
        onXChanged: report()
        onYChanged: report()
        onWidthChanged: report()
        onHeightChanged: report()
        onVisibleChanged: report()
    }
    Connections {
        target: overlay.bridge
        function onStepActivated() {
            var kind = overlay.bridge.gestureKind
            if (kind === "Click" || kind === "Drag" || kind === "DoubleClick" || kind === "Hover")
                cursor.move(overlay.bridge.gestureFromPoint, overlay.bridge.gestureToPoint, overlay.bridge.gestureDurationMs)
            else
                cursor.hide()
            callout.report()
        }
        function onRippleRequested(x, y) {
            overlay.bridge.lastClickPoint = Qt.point(x, y)
            ripple.play()
        }
    }
}
