import QtQuick 2.15

Rectangle {
    width: 400
    height: 400
    color: "white"
}
