// The settings panel: open at login, the agent set-up, where the advice comes from, the version.
import QtQuick
import Quendle 1.0

Column {
    id: root
    // The advice-source sentence, given by the footer.
    property string source
    // "Quendle 1.2.3", given by the footer.
    property string version
    // The login switch's state, from the popover's model.
    required property LoginSwitch login

    width: 300
    padding: 14
    spacing: 10

    Connections {
        target: root.login
        function onDemoChanged() { root.login.appear() }
    }
    // Each time the panel comes on screen it shows the real state again.
    Component.onCompleted: root.login.appear()
    onVisibleChanged: if (visible) root.login.appear()

    Card {
        width: root.width - 28
        Item {
            height: Math.max(loginLabel.implicitHeight, toggle.implicitHeight)
            Row {
                id: loginLabel
                spacing: 5
                anchors.verticalCenter: parent.verticalCenter
                Symbol { name: "power.circle"; size: Style.subheadline; anchors.verticalCenter: parent.verticalCenter }
                Words { text: "Open Quendle when you log in"; style: "subheadline"; anchors.verticalCenter: parent.verticalCenter }
            }
            SmallSwitch {
                id: toggle
                objectName: "loginSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                title: "Open Quendle when you log in"
                checked: root.login.on
                onToggled: (on) => root.login.flip(on)
            }
        }
    }

    AgentCard { width: root.width - 28 }

    Card {
        width: root.width - 28
        Item {
            height: sourceText.implicitHeight
            Symbol {
                id: lock
                name: "lock"
                size: Style.subheadline
                color: Style.secondary
            }
            Words {
                id: sourceText
                objectName: "sourceLine"
                x: lock.width + 5
                width: parent.width - x
                text: root.source
                style: "subheadline"
                color: Style.secondary
                wrapMode: Text.Wrap
            }
        }
    }

    Words {
        objectName: "versionLine"
        text: root.version
        style: "caption"
        color: Style.tertiary
    }
}
