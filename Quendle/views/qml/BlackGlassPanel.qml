// The popover's backdrop: clear under a clear shot, else black at 0.82 (glass allowed) or 1.
import QtQuick
import Quendle 1.0

Rectangle {
    color: Qt.rgba(0, 0, 0, Glass.backdropOpacity)
}
