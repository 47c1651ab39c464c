import QtQuick 2.15

// Stand-in of the web engine's view that browses as a browser does: each address it is given is
// fetched, its redirects followed (the sign-in page's to the sign-in listener among them), and the
// load reported with the web engine's status numbers. As the real view does, it ignores an empty
// address.
Item {
    id: view

    enum LoadStatus { LoadStartedStatus, LoadStoppedStatus, LoadSucceededStatus, LoadFailedStatus }

    property url url

    signal loadingChanged(var loadRequest)

    onUrlChanged: {
        var requested = view.url
        if (requested.toString() === "")
            return
        view.loadingChanged({ "url": requested, "status": 0 })
        var request = new XMLHttpRequest()
        request.onreadystatechange = function() {
            if (request.readyState !== XMLHttpRequest.DONE)
                return
            var loaded = request.status >= 200 && request.status < 300
            view.loadingChanged({ "url": requested, "status": loaded ? 2 : 3 })
        }
        request.open("GET", requested)
        request.send()
    }
}
