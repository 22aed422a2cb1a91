// Shotcut's slider with a number field, as far as the filter panels use it.
import QtQuick 2.12

Item {
    property real minimumValue: 0
    property real maximumValue: 100
    property real value: 0
}
