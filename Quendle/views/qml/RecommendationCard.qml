// One recommendation: icon, title and impact, the share of memory, the explanation, and the action
// row that offers, confirms, runs and reports its fix.
import QtQuick
import Quendle 1.0

Card {
    id: root
    property PopoverModel popover
    // The card's row of the popover model's recommendations: the finding's id and its content.
    required property string key
    required property string title
    required property string detail
    required property string impact
    required property string impactLabel
    required property string accessibility
    // The action row, a Recommendation.Row.
    required property int row
    required property string fixTitle
    required property string confirmTitle
    required property string question
    required property string stateText
    required property bool askCopied
    required property string iconPath
    required property string iconSymbol
    required property bool hasShare
    required property real share
    required property string shareText
    readonly property string findingId: key

    objectName: "card:" + findingId

    // The question, "Cancel" and the confirm button. Its copy that fades out once the question is
    // answered takes no focus, no keys and no clicks, and names none of its parts.
    component ConfirmingRow: Item {
        id: confirmingRow
        property string question
        property string confirmTitle
        property bool answered: false
        signal cancelled()
        signal confirmed()
        implicitHeight: confirmingColumn.implicitHeight
        Column {
            id: confirmingColumn
            width: parent.width
            spacing: 8
            Words {
                objectName: confirmingRow.answered ? "" : "question"
                width: parent.width
                text: confirmingRow.question
                wrapMode: Text.Wrap
            }
            Item {
                width: parent.width
                height: buttons.height
                Row {
                    id: buttons
                    anchors.right: parent.right
                    spacing: 8
                    GlassButton {
                        objectName: confirmingRow.answered ? "" : "cancelButton"
                        text: "Cancel"
                        activeFocusOnTab: !confirmingRow.answered
                        onClicked: confirmingRow.cancelled()
                    }
                    GlassButton {
                        objectName: confirmingRow.answered ? "" : "confirmButton"
                        text: confirmingRow.confirmTitle
                        prominent: true
                        activeFocusOnTab: !confirmingRow.answered
                        onClicked: confirmingRow.confirmed()
                    }
                }
            }
        }
        // Qt 6.4's qmllint takes StandardKey for an unqualified name.
        // qmllint disable unqualified
        Shortcut {
            enabled: !confirmingRow.answered
            sequences: [StandardKey.Cancel]
            onActivated: confirmingRow.cancelled()
        }
        // qmllint enable unqualified
        Shortcut {
            enabled: !confirmingRow.answered
            sequences: ["Return", "Enter"]
            onActivated: confirmingRow.confirmed()
        }
        // Clicks and hovering go nowhere while the answered copy fades.
        MouseArea { anchors.fill: parent; enabled: confirmingRow.answered; hoverEnabled: true; acceptedButtons: Qt.AllButtons }
    }

    Column {
        spacing: 8

        // Title row
        Item {
            width: parent.width
            implicitHeight: Math.max(icon.height, title.implicitHeight, impact.implicitHeight)
            Accessible.role: Accessible.StaticText
            Accessible.name: root.accessibility

            AppIcon {
                id: icon
                path: root.iconPath
                symbol: root.iconSymbol
                size: 28
                anchors.verticalCenter: parent.verticalCenter
            }
            Words {
                id: title
                x: icon.width + 10
                width: parent.width - x - 8 - impact.width
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                wrapMode: Text.Wrap
                Accessible.ignored: true
            }
            Column {
                id: impact
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Accessible.ignored: true
                Words {
                    anchors.right: parent.right
                    text: root.impactLabel
                    style: "subheadline"
                    color: Style.secondary
                }
                MonoText {
                    anchors.right: parent.right
                    text: root.impact
                    style: "title3"
                    weight: Font.DemiBold
                }
            }
        }

        // Share of memory
        Item {
            objectName: "shareRow"
            visible: root.hasShare
            width: parent.width
            implicitHeight: Math.max(4, shareText.implicitHeight)
            ShareBar {
                id: shareBar
                share: root.share
                anchors.left: parent.left
                anchors.right: shareText.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
            }
            MonoText {
                id: shareText
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.shareText
                style: "caption"
                color: Style.secondary
            }
        }

        Words {
            objectName: "detail"
            width: parent.width
            text: root.detail
            color: Style.secondary
            wrapMode: Text.Wrap
        }

        // Action row, 2 points below the detail
        Item {
            id: actionArea
            width: parent.width
            height: actionLoader.implicitHeight + 2
            clip: heightAnimation.running
            Behavior on height { NumberAnimation { id: heightAnimation; duration: 200; easing.type: Easing.OutQuad } }
            // The row that follows the confirming row waits, unseen, until that has left, then
            // fades in: the two never show at once.
            property real incoming: 1
            NumberAnimation {
                id: fadeIn
                target: actionArea
                property: "incoming"
                to: 1
                duration: 150
                easing.type: Easing.OutQuad
            }
            // The confirming row, once asked or answered, fades out and moves back up in its place.
            Loader {
                id: leavingConfirm
                y: 2
                z: 1
                width: parent.width
                active: false
                property string question
                property string confirmTitle
                // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
                // qmllint disable unqualified
                sourceComponent: Component {
                    ConfirmingRow {
                        id: leaving
                        objectName: "leavingConfirmingRow"
                        answered: true
                        question: leavingConfirm.question
                        confirmTitle: leavingConfirm.confirmTitle
                        Component.onCompleted: leave.start()
                        ParallelAnimation {
                            id: leave
                            NumberAnimation { target: leaving; property: "opacity"; from: 1; to: 0; duration: 200; easing.type: Easing.OutQuad }
                            NumberAnimation { target: leaving; property: "y"; from: 0; to: -10; duration: 200; easing.type: Easing.OutQuad }
                            onFinished: {
                                leavingConfirm.active = false
                                fadeIn.start()
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }
            Connections {
                target: root
                property bool wasConfirming: false
                property string question
                property string confirmTitle
                // What the confirming row said; its texts may be emptied just before the row changes.
                function capture() {
                    if (root.row !== Recommendation.Confirming) return
                    if (root.question !== "") question = root.question
                    if (root.confirmTitle !== "") confirmTitle = root.confirmTitle
                }
                function onRowChanged() {
                    if (wasConfirming && root.row !== Recommendation.Confirming) {
                        fadeIn.stop()
                        actionArea.incoming = 0
                        leavingConfirm.active = false
                        leavingConfirm.question = question
                        leavingConfirm.confirmTitle = confirmTitle
                        leavingConfirm.active = true
                    }
                    wasConfirming = root.row === Recommendation.Confirming
                    capture()
                }
                function onQuestionChanged() { capture() }
                function onConfirmTitleChanged() { capture() }
                Component.onCompleted: { wasConfirming = root.row === Recommendation.Confirming; capture() }
            }
            Loader {
                id: actionLoader
                y: 2
                width: parent.width
                opacity: actionArea.incoming
                // A row that the keyboard was in passes the focus on to the row that replaces it.
                onLoaded: {
                    if (!activeFocus) return
                    const next = nextItemInFocusChain(true)
                    for (let p = next; p; p = p.parent)
                        if (p === item) { next.forceActiveFocus(Qt.TabFocusReason); return }
                }
                sourceComponent: root.row === Recommendation.AskAI ? askRow
                               : root.row === Recommendation.ActivityMonitorAndAskAI ? activityRow
                               : root.row === Recommendation.Fix ? fixRow
                               : root.row === Recommendation.Working ? workingRow
                               : root.row === Recommendation.Failed ? failedRow
                               : root.row === Recommendation.Confirming ? confirmingRow : null
            }
        }
    }

    // qmllint disable unqualified
    Component {
        id: askRow
        Row {
            AskAIButton { popover: root.popover; findingId: root.findingId; copied: root.askCopied }
        }
    }
    Component {
        id: activityRow
        Row {
            spacing: 8
            GlassButton {
                objectName: "openActivityMonitor"
                text: "Open Activity Monitor"
                onClicked: root.popover.openActivityMonitor()
            }
            AskAIButton { popover: root.popover; findingId: root.findingId; copied: root.askCopied }
        }
    }
    Component {
        id: fixRow
        Row {
            spacing: 8
            GlassButton {
                objectName: "fixButton"
                text: root.fixTitle
                onClicked: root.popover.ask(root.findingId)
            }
            AskAIButton { popover: root.popover; findingId: root.findingId; copied: root.askCopied }
        }
    }
    Component {
        id: workingRow
        Row {
            objectName: "workingRow"
            spacing: 8
            height: 24
            Spinner { size: 16; anchors.verticalCenter: parent.verticalCenter }
            Words {
                text: root.stateText
                color: Style.secondary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    Component {
        id: failedRow
        Column {
            objectName: "failedRow"
            spacing: 8
            Item {
                width: parent.width
                implicitHeight: message.implicitHeight
                Symbol {
                    id: triangle
                    name: "exclamationmark.triangle.fill"
                    color: Style.red
                    y: (message.font.pixelSize * 1.25 - height) / 2
                }
                Words {
                    id: message
                    x: triangle.width + 6
                    width: parent.width - x
                    text: root.stateText
                    color: Style.red
                    wrapMode: Text.Wrap
                }
            }
            GlassButton {
                objectName: "tryAgain"
                text: "Try again"
                onClicked: root.popover.ask(root.findingId)
            }
        }
    }
    Component {
        id: confirmingRow
        ConfirmingRow {
            id: confirming
            objectName: "confirmingRow"
            question: root.question
            confirmTitle: root.confirmTitle
            opacity: 0
            onCancelled: root.popover.cancel(root.findingId)
            onConfirmed: root.popover.confirm(root.findingId)
            Component.onCompleted: enter.start()
            ParallelAnimation {
                id: enter
                NumberAnimation { target: confirming; property: "opacity"; from: 0; to: 1; duration: 200; easing.type: Easing.OutQuad }
                NumberAnimation { target: confirming; property: "y"; from: -10; to: 0; duration: 200; easing.type: Easing.OutQuad }
            }
        }
    }
    // qmllint enable unqualified
}
