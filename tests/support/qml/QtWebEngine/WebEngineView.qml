import QtQuick 2.15

// Stand-in of the web engine's view for the QML tests: keeps the address it is given and reports a
// load only when a test calls finishLoad(status). The status numbers are the web engine's.
Item {
    id: view

    enum LoadStatus { LoadStartedStatus, LoadStoppedStatus, LoadSucceededStatus, LoadFailedStatus }

    property url url

    signal loadingChanged(var loadRequest)

    function finishLoad(status) {
        loadingChanged({ "url": view.url, "status": status })
    }
}
