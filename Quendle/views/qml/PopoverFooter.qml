// The bar under the scroll area: when the machine was last checked, then Copy for AI, Refresh,
// Settings and Quit.
import QtQuick
import QtQuick.Window
import QtQuick.Shapes
import Quendle 1.0

Item {
    id: root
    property PopoverModel popover
    property bool showSettings: false
    property double settingsClosedAt: 0

    implicitHeight: 51
    implicitWidth: 380

    // The settings panel belongs to the popover: whenever the popover hides (a click on the tray
    // icon, the focus leaving it), the panel closes with it.
    Connections {
        target: root.Window.window
        function onVisibleChanged() {
            if (!root.Window.window.visible) root.showSettings = false
        }
    }

    // Closes the settings panel and gives the keyboard back to the popover.
    function closeSettings() {
        root.Window.window.requestActivate()
        root.showSettings = false
    }

    MonoText {
        objectName: "statusLine"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.popover.statusLine
        style: "subheadline"
        color: Style.secondary
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        GlassButton {
            id: copyButton
            objectName: "copyForAI"
            iconOnly: true
            toolTipAllowed: !root.showSettings
            symbol: root.popover.copied ? "checkmark" : "sparkles"
            replacesSymbol: true
            enabled: root.popover.canCopy
            toolTip: "Copy for AI. Copies the measurements as a prompt for Claude, ChatGPT or any assistant."
            accessibleName: "Copy for AI"
            onClicked: root.popover.copyForAI()
        }
        GlassButton {
            objectName: "refresh"
            iconOnly: true
            toolTipAllowed: !root.showSettings
            enabled: !root.popover.isRefreshing
            toolTip: "Refresh"
            accessibleName: root.popover.isRefreshing ? "Refreshing" : "Refresh"
            onClicked: root.popover.refreshNow()
            Symbol {
                anchors.centerIn: parent
                name: "arrow.clockwise"
                size: 14
                opacity: root.popover.isRefreshing ? 0 : 1
            }
            Spinner {
                objectName: "refreshSpinner"
                anchors.centerIn: parent
                visible: root.popover.isRefreshing
                size: 12
            }
        }
        GlassButton {
            id: settingsButton
            objectName: "settings"
            iconOnly: true
            toolTipAllowed: !root.showSettings
            symbol: "gearshape"
            toolTip: "Settings"
            accessibleName: "Settings"
            // A click on the button that closed the panel (by taking the focus from it) does not
            // open it again at once.
            onClicked: if (root.showSettings || Date.now() - root.settingsClosedAt > 300) root.showSettings = !root.showSettings
        }
        GlassButton {
            objectName: "quit"
            iconOnly: true
            toolTipAllowed: !root.showSettings
            symbol: "power"
            toolTip: "Quit Quendle"
            accessibleName: "Quit Quendle"
            onClicked: root.popover.quit()
        }
    }

    // The settings panel's arrow, in the gap between the panel and the gear, pointing down at the
    // gear. It is drawn here, on the popover, so that nothing but the arrow covers the popover.
    Shape {
        id: settingsArrow
        objectName: "settingsArrow"
        visible: root.showSettings
        readonly property point gearTop: (buttons.x, buttons.y, settingsButton.x, root.showSettings,
                                          settingsButton.mapToItem(root, settingsButton.width / 2, 0))
        x: Math.round(gearTop.x) - width / 2
        y: Math.round(gearTop.y) - 6
        width: 16
        height: 5
        antialiasing: true
        ShapePath {
            fillColor: Style.windowBackground
            strokeColor: Style.separator
            strokeWidth: 1
            startX: 0; startY: 0
            PathLine { x: settingsArrow.width / 2; y: settingsArrow.height }
            PathLine { x: settingsArrow.width; y: 0 }
        }
    }

    Loader {
        active: root.showSettings
        // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
        // qmllint disable unqualified
        sourceComponent: Window {
            id: panel
            flags: Qt.Tool | Qt.FramelessWindowHint
            transientParent: root.Window.window
            color: "#000000"
            width: 300
            height: content.implicitHeight
            visible: true
            // Where the gear is on the screen, again whenever the popover moves (a window the person
            // drags, a popover that grows upwards): the panel goes with it.
            readonly property point anchor: (root.Window.window.x, root.Window.window.y,
                                             settingsButton.mapToGlobal(settingsButton.width / 2, 0))
            // Centred over the gear, but kept 4 px inside the screen's edges.
            x: Math.max(Screen.virtualX + 4,
                        Math.min(Math.round(anchor.x - width / 2), Screen.virtualX + Screen.width - width - 4))
            y: Math.round(anchor.y - height - 6)
            Component.onCompleted: requestActivate()
            onActiveChanged: if (!active) { root.settingsClosedAt = Date.now(); root.showSettings = false }
            // Escape closes the panel and gives the keyboard back to the popover.
            Shortcut {
                sequences: [StandardKey.Cancel]
                onActivated: root.closeSettings()
            }

            Item {
                id: content
                width: 300
                implicitHeight: settingsPanel.implicitHeight
                Rectangle { anchors.fill: parent; color: Style.windowBackground; border.color: Style.separator; border.width: 1 }
                // The panel's edge opens where its arrow, below it on the popover, joins it.
                Rectangle {
                    x: Math.round(panel.anchor.x - panel.x) - 7
                    y: parent.height - 1
                    width: 14
                    height: 1
                    color: Style.windowBackground
                }
                SettingsPanel {
                    id: settingsPanel
                    width: 300
                    source: root.popover.sourceLine
                    version: root.popover.versionLine
                    login: root.popover.login
                }
            }
        }
        // qmllint enable unqualified
    }
}
