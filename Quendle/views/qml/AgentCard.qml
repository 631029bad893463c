// Connecting a coding agent: one button per set-up copies its command or settings snippet, with
// this executable's path, and reads "Copied" for two seconds.
import QtQuick
import Quendle 1.0

Card {
    id: root

    // Its set-ups and which was just copied, from the popover's model.
    required property AgentCardModel agents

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
                    required property var modelData
                    objectName: "setup_" + modelData.name
                    text: { root.agents.copied; return root.agents.title(modelData.name) }
                    toolTip: modelData.tooltip
                    onClicked: root.agents.press(modelData.name)
                }
            }
            // qmllint enable unqualified
        }
    }
}
