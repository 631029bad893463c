// The popover: the headline and the sections in a scroll area as tall as its content (up to
// maxHeight less the footer), a divider, and the footer. 380 points wide, dark.
// From the keyboard: Tab and Shift+Tab go through the controls (the one reached is scrolled into
// view) and Escape asks to close the popover, unless a card that is confirming takes it first.
import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Window
import Quendle 1.0

FocusScope {
    id: root
    property Monitor monitor
    property real maxHeight: 680
    property real contentHeight: 240
    readonly property PopoverModel popover: popoverModel
    // Escape, when nothing of the popover takes it: whoever shows the popover closes it.
    signal closeRequested()

    objectName: "popover"
    width: 380
    implicitWidth: 380
    implicitHeight: scroll.height + divider.height + footer.height
    height: implicitHeight

    // The keys reach the popover while no control has the focus (nothing has at first, nor while
    // the one that had it is turned off).
    focus: true
    Keys.onEscapePressed: root.closeRequested()
    // Hidden, it forgets where the keyboard was and where it was scrolled to: it opens again at the
    // top, with no control marked.
    readonly property bool onScreen: Window.visibility !== Window.Hidden
    onOnScreenChanged: {
        if (onScreen) return
        scroll.cancelFlick()
        scroll.contentY = 0
        // Also the control that a turned-off button (Refresh, while it refreshes) would get back.
        if (lastControl) lastControl.focus = false
        for (let item = Window.activeFocusItem; item && item !== root; item = item.parent) item.focus = false
        root.forceActiveFocus()
    }
    property Item lastControl: null

    // The control the keyboard moved to, scrolled into view (with a little room around its mark).
    readonly property Item keyboardFocus: Window.activeFocusItem
    onKeyboardFocusChanged: {
        const item = keyboardFocus
        if (item && item.activeFocusOnTab) lastControl = item
        let inScroll = false
        for (let p = item ? item.parent : null; p && !inScroll; p = p.parent) inScroll = p === scroll.contentItem
        if (!inScroll) return
        const y = root.popover.scrollToShow(scroll.contentY, scroll.height, scroll.contentHeight,
                                            item.mapToItem(scroll.contentItem, 0, 0).y, item.height)
        // Only a move is set: setting the position stops a flick under way.
        if (y !== scroll.contentY) scroll.contentY = y
    }

    BlackGlassPanel { anchors.fill: parent }

    Flickable {
        id: scroll
        objectName: "scroll"
        width: parent.width
        height: root.popover.scrollHeight(root.maxHeight, root.contentHeight)
        contentWidth: width
        contentHeight: padded.height
        clip: true
        boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
        Controls.ScrollBar.vertical: Controls.ScrollBar {
            policy: scroll.contentHeight > scroll.height ? Controls.ScrollBar.AlwaysOn : Controls.ScrollBar.AlwaysOff
        }

        Item {
            id: padded
            width: scroll.width
            height: group.implicitHeight + 32
            onHeightChanged: root.contentHeight = height
            Component.onCompleted: root.contentHeight = height

            GlassGroup {
                id: group
                x: 16
                y: 16
                width: parent.width - 32
                // Each section brings the gap above it, so that one coming or going moves smoothly.
                spacing: 0

                Words {
                    id: header
                    objectName: "headline"
                    width: parent.width
                    text: root.popover.headline
                    style: "title2"
                    font.letterSpacing: -0.2
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Behavior on text {
                        SequentialAnimation {
                            NumberAnimation { target: header; property: "opacity"; to: 0; duration: 100; easing.type: Easing.OutQuad }
                            PropertyAction {}
                            NumberAnimation { target: header; property: "opacity"; to: 1; duration: 150; easing.type: Easing.OutQuad }
                        }
                    }
                }

                // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
                // qmllint disable unqualified
                Repeater {
                    model: root.popover.sections
                    delegate: Item {
                        id: section
                        required property string key
                        readonly property real reveal: root.popover.detailSections.indexOf(key) >= 0 ? root.detailsReveal : 1
                        width: group.width
                        height: (sectionLoader.height + root.sectionGap) * reveal
                        opacity: reveal
                        clip: reveal < 1
                        visible: sectionLoader.item !== null
                        Loader {
                            id: sectionLoader
                            objectName: "section:" + section.key
                            y: root.sectionGap
                            width: parent.width
                            sourceComponent: root.sectionComponent(section.key)
                        }
                    }
                }
                // qmllint enable unqualified

                // The details just switched off, drawn while they go.
                Item {
                    id: leavingDetails
                    objectName: "leavingDetails"
                    property var keys: []
                    width: group.width
                    height: leavingColumn.height * root.detailsReveal
                    opacity: root.detailsReveal
                    clip: true
                    visible: keys.length > 0
                    Column {
                        id: leavingColumn
                        width: parent.width
                        // qmllint disable unqualified
                        Repeater {
                            model: leavingDetails.keys
                            delegate: Item {
                                id: leavingSection
                                required property string modelData
                                width: leavingColumn.width
                                height: leavingLoader.height + root.sectionGap
                                Loader {
                                    id: leavingLoader
                                    y: root.sectionGap
                                    width: parent.width
                                    sourceComponent: root.sectionComponent(leavingSection.modelData)
                                }
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }

    // The details come and go within the switch's spring: 0 gone, 1 fully shown.
    readonly property real sectionGap: 20
    property real detailsReveal: 1
    readonly property bool detailsShown: popover.showDetails
    NumberAnimation {
        id: detailsMotion
        target: root
        property: "detailsReveal"
        duration: 250
        easing.type: Easing.OutCubic
        onFinished: if (!root.detailsShown) leavingDetails.keys = []
    }
    onDetailsShownChanged: {
        detailsMotion.stop()
        if (detailsShown) {
            leavingDetails.keys = []
            if (detailsReveal >= 1) detailsReveal = 0
        } else {
            leavingDetails.keys = popover.detailSections
        }
        detailsMotion.to = detailsShown ? 1 : 0
        detailsMotion.start()
    }

    function sectionComponent(key) {
        return ({
            firstLook: firstLookSection, gauges: gaugesSection, note: noteSection,
            whatToDo: whatToDoSection, nothingToDo: nothingToDoSection,
            restart: restartSection, memoryBar: memoryBarSection,
            detailsToggle: detailsToggleSection, vitals: vitalsSection,
            topUsers: topUsersSection, extras: extrasSection
        })[key] || null
    }

    // The footer's own backdrop, the same as the window's, so that nothing of the scroll area shows
    // under the footer.
    Item {
        anchors.top: scroll.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        Rectangle { anchors.fill: parent; color: Style.windowBackground; visible: !Glass.clearShot }
        BlackGlassPanel { anchors.fill: parent }
    }

    Rectangle {
        id: divider
        anchors.top: scroll.bottom
        width: parent.width
        height: 1
        color: Style.separator
    }

    PopoverFooter {
        id: footer
        objectName: "footer"
        anchors.top: divider.bottom
        width: parent.width
        popover: root.popover
    }

    // While the settings panel is open, a press anywhere else on the popover closes the panel and
    // does nothing else, as a press outside any popup.
    MouseArea {
        objectName: "settingsDismiss"
        anchors.fill: parent
        visible: footer.showSettings
        acceptedButtons: Qt.AllButtons
        onPressed: footer.closeSettings()
    }

    Component {
        id: firstLookSection
        Card {
            Words { text: "Taking a first look. This takes a second."; color: Style.secondary; wrapMode: Text.Wrap }
        }
    }
    Component {
        id: nothingToDoSection
        Card {
            Words { text: "Nothing needs doing right now."; color: Style.secondary; wrapMode: Text.Wrap }
        }
    }
    // qmllint disable unqualified
    Component {
        id: noteSection
        NoteCard { text: root.popover.note }
    }
    Component {
        id: whatToDoSection
        Column {
            spacing: 8
            SectionLabel { text: "What to do"; kind: "whatToDo" }
            Repeater {
                model: root.popover.recommendations
                delegate: RecommendationCard {
                    width: parent.width
                    popover: root.popover
                }
            }
        }
    }
    Component {
        id: restartSection
        RestartCard { finding: root.popover.restart }
    }
    Component {
        id: gaugesSection
        GaugeRow { measured: root.popover.measurements }
    }
    Component {
        id: memoryBarSection
        MemoryBar { measured: root.popover.measurements }
    }
    Component {
        id: detailsToggleSection
        DetailsToggle {
            isOpen: root.popover.showDetails
            onFlipped: (open) => root.popover.showDetails = open
        }
    }
    Component {
        id: vitalsSection
        Vitals { measured: root.popover.measurements }
    }
    Component {
        id: topUsersSection
        TopUsers { measured: root.popover.measurements }
    }
    Component {
        id: extrasSection
        ExtrasSection { measured: root.popover.measurements }
    }
    // qmllint enable unqualified

    // Declared last, so that it is made after the views and destroyed after them: no view is ever
    // left with its model gone.
    PopoverModel { id: popoverModel; monitor: root.monitor }
}
