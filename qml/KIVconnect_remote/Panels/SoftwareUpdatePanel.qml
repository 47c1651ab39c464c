import QtQuick 2.15
import KIVtech.singletons 1.0
import "../../KIVcommonQML"
import "Components"

Item {
    id: panel

    // Set once the download has left an installer that cannot be started here.
    readonly property string unstartedInstaller: AppLogic.unstartedInstallerPath

    Component.onCompleted: AppLogic.startLatestSoftwareDownload()

    Column {
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
        spacing: normalTextSize

        Text {
            width: parent.width
            text: panel.unstartedInstaller === ""
                  ? "Downloading software update..."
                  : "Software update downloaded to\n" + panel.unstartedInstaller
                    + "\nIt could not be started here: please install it by hand"
            color: labelTextColour
            font.family: KivStyle.bodyTextFont
            font.pixelSize: panel.unstartedInstaller === "" ? normalTextSize : 0.8 * normalTextSize
            // A long path wraps, inside a folder's name where it must.
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }

        ProgressTrack {
            objectName: "updateProgress"
            width: parent.width
            value: AppLogic.downloadSoftwareProgress
            barColour: KivStyle.colourBlue
            visible: panel.unstartedInstaller === ""
        }
    }
}
