// The popover: the headline and the sections in a scroll area as tall as its content (up to
// maxHeight less the footer), a divider, and the footer. 380 points wide, dark.
import QtQuick
import QtQuick.Controls as Controls
import Quendle 1.0

Item {
    id: root
    property QtObject monitor
    property real maxHeight: 680
    property real contentHeight: 240
    readonly property PopoverModel popover: popoverModel

    objectName: "popover"
    width: 380
    implicitWidth: 380
    implicitHeight: scroll.height + divider.height + footer.height
    height: implicitHeight

    PopoverModel { id: popoverModel; monitor: root.monitor }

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
                        // An empty slot takes no room, not even the gap.
                        visible: sectionLoader.item !== null && sectionLoader.item.filled !== false
                        Loader {
                            id: sectionLoader
                            objectName: "section:" + section.key
                            y: root.sectionGap
                            width: parent.width
                            sourceComponent: root.sectionComponent(section.key)
                        }
                    }
                }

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
        monitor: root.monitor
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
    Component {
        id: noteSection
        NoteCard { text: root.popover.note }
    }
    Component {
        id: whatToDoSection
        Column {
            spacing: 8
            SectionLabel { text: "What to do" }
            Repeater {
                model: root.popover.recommendations
                delegate: RecommendationCard {
                    required property string key
                    width: parent.width
                    popover: root.popover
                    findingId: key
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
        Slot { view: "GaugeRow"; properties: ({ monitor: root.monitor }) }
    }
    Component {
        id: memoryBarSection
        Slot { view: "MemoryBar"; properties: ({ monitor: root.monitor }) }
    }
    Component {
        id: detailsToggleSection
        Slot {
            id: toggle
            view: "DetailsToggle"
            properties: ({ monitor: root.monitor, isOpen: root.popover.showDetails })
            Connections {
                target: toggle.item
                ignoreUnknownSignals: true
                function onIsOpenChanged() { root.popover.showDetails = toggle.item.isOpen }
            }
        }
    }
    Component {
        id: vitalsSection
        Slot { view: "Vitals"; properties: ({ monitor: root.monitor, severe: root.popover.severe }) }
    }
    Component {
        id: topUsersSection
        Slot { view: "TopUsers"; properties: ({ monitor: root.monitor, featured: root.popover.featuredKeys }) }
    }
    Component {
        id: extrasSection
        Slot { view: "ExtrasSection"; properties: ({ monitor: root.monitor }) }
    }
}
