// Connecting a coding agent: one button per set-up copies its command or settings snippet, with
// this executable's path, and reads "Copied" for two seconds, as wide as its name or "Copied",
// whichever is wider, so that no button moves.
import QtQuick
import Quendle 1.0

Card {
    id: root

    // Its set-ups and which was just copied: the card's own, so that each time the panel is
    // presented nothing reads "Copied".
    readonly property AgentCardModel agents: agentsModel

    Column {
        spacing: 8
        Row {
            spacing: 5
            Symbol { name: "sparkles"; size: Style.subheadline; anchors.verticalCenter: parent.verticalCenter }
            Words { text: "AI agents"; style: "subheadline"; anchors.verticalCenter: parent.verticalCenter }
        }
        Words {
            width: parent.width
            text: "Let Claude Code, Codex or Cursor ask Quendle what's slowing your Mac. They can ask for a fix, and you approve it here. Copy the setup for yours:"
            style: "subheadline"
            color: Style.secondary
            wrapMode: Text.Wrap
        }
        Row {
            spacing: 6
            // Qt 6.4's qmllint cannot follow this file's ids into a delegate (6.5 can, with ComponentBehavior: Bound).
            // qmllint disable unqualified
            Repeater {
                model: root.agents.setups
                GlassButton {
                    required property string name
                    required toolTip
                    required titles
                    objectName: "setup_" + name
                    text: { root.agents.copied; return root.agents.title(name) }
                    onClicked: root.agents.press(name)
                }
            }
            // qmllint enable unqualified
        }
    }

    // Declared last, so that it is made after the buttons and destroyed after them.
    AgentCardModel { id: agentsModel }
}
