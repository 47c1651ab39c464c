#pragma once
// Follows the window's road for each logger that an emulated machine's scenario plugs in, from
// inside the program, and tells it. A road begins with the plug-in of a logger while no road is
// open. A logger plugged in during a road is on that road when the window connects with it
// there (a connection that lists it, or a new one begun for it); when the window keeps it
// waiting until the road has ended and the road's loggers have been pulled out, it has a road
// of its own, which begins when the window takes it (or it joins the road then open, when the
// window takes it with a later arrival); one that is never taken, or pulled out while it waits,
// has none. A road ends on the panel it ends on (the one it set out from, when the window
// answers its plug-in with the panel it shows; the software-update panel once its download is
// over, which changes what it says), or, once its loggers have all been pulled out,
// on the panel the window takes it to (the Ready panel once that has come into view, an error
// panel), or where it is when the window takes a logger that waited for it. Every panel that
// comes fully into view during a road is photographed from the window's own rendering, hidden
// window or not, as FOLDER/SERIAL/NN_Name.png (SERIAL: the road's first logger); a panel replaced
// before it came into view is told as passed by. Each event goes to FOLDER/events.jsonl as one
// JSON object a line, for a script to read:
//
//   {"t": 12.3, "event": "plugged", "road": 1, "logger": 1, "family": "MK4", "serial": 101}
//   {"t": 12.9, "event": "panel", "road": 1, "panel": "AttemptingToConnectPanel"}
//   {"t": 12.9, "event": "picture", "road": 1, "panel": "...", "file": "101/02_AttemptingToConnect.png"}
//   {"t": 13.0, "event": "picture_failed", "road": 1, "panel": "...", "file": "...", "reason": "..."}
//   {"t": 14.0, "event": "waits", "road": 1, "logger": 2, "serial": 102}
//   {"t": 20.1, "event": "passed_by", "road": 1, "panel": "VerifyPanel", "seconds": 0.21}
//   {"t": 25.0, "event": "answered", "road": 1, "question": "Start new recording?", "answer": "yes"}
//   {"t": 31.2, "event": "road_ended", "road": 1, "serials": [101], "last_panel": "ProcessCompletePanel",
//    "words": "Remove the device to complete recording setup / Please charge ...", "pulled_out": false}
//   {"t": 31.5, "event": "unplugged", "road": 0, "serial": 101}
//   {"t": 31.6, "event": "taken", "road": 2, "logger": 2, "family": "Micro", "serial": 102}
//   {"t": 40.2, "event": "joined", "road": 3, "logger": 4, "serial": 104}
//   {"t": 41.0, "event": "not_taken", "road": 0, "logger": 5, "serial": 105}
//   {"t": 50.5, "event": "scenario_over"}
//   {"t": 50.6, "event": "quit", "asked": false}
//
// "road" is 0 outside a road; "plugged" during a road names that road, and "waits" follows when
// the window keeps the logger waiting for it; "taken" begins the road of a logger that waited,
// "joined" puts it on the road then open; "t" counts seconds from the recorder's start; "words"
// are what the panel the road ended on said once in view (Hands::words). The recorder also
// answers "Start new recording?" with yes once its panel is photographed, and tells the scenario
// of each road's end (and of a logger that waited and will have none), so that its "ended" steps
// go on. With a person watching, both wait until the panel has been on screen for kHoldMs, and
// the person may answer first. An answer is told once the controller has taken it
// (UIState_KIVtransfer::setupAnswered), the person's as the recorder's, yes or no.

#include <functional>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace kiv {

class AppLogic_KIVtransfer;
class UIState_KIVtransfer;

namespace road_recorder {

// A logger on a road, or waiting for one, numbered as it was plugged in.
struct Logger {
    int number = 0;
    int serial = 0;
    QString family;
    bool in = true;
    // Plugged in during the road, before the window has answered its arrival.
    bool arriving = false;
    // The road it waits for, once the window keeps it waiting.
    int waitsFor = 0;
};
// A road as the recorder follows it.
struct Road {
    int number = 0;
    QString folder;  // relative to the recorder's folder
    std::vector<Logger> loggers;
    int pictures = 0;
    bool batteryPictured = false;
    bool pulledOut = false;
    QString lastPanel;  // the last panel switched to during the road, and what it says once in view
    QString lastWords;
    QString endPanel;  // the panel the road ends on, once it has come into view
    QString endWords;
};

}  // namespace road_recorder

class RoadRecorder : public QObject {
    Q_OBJECT
public:
    // What the recorder does to the program, as a person at the window would.
    struct Hands {
        std::function<QImage()> photograph;  // the window's content as it renders it now
        std::function<void()> answerYes;  // the yes of "Start new recording?"
        std::function<void()> quit;  // the tray menu's Quit
        std::function<QString()> words;  // what the window's panel says now, its lines joined by " / "
    };
    struct Options {
        QString folder;  // for the pictures and events.jsonl; none are written when empty
        bool watched = false;  // a person watches the window
        bool quitWhenOver = false;  // quits once the scenario is over, no road is open and no logger waits
    };
    static constexpr int kHoldMs = 5000;
    // A road that has not moved for this long while its loggers are out, or while the window
    // sits on the Ready panel, has ended: only a logger the program cannot see leaves it so.
    static constexpr int kStallMs = 120000;
    static constexpr const char* kEventsFile = "events.jsonl";

    RoadRecorder(UIState_KIVtransfer& ui, Hands hands, Options options, QObject* parent = nullptr);

    // Hears from the window's controller what becomes of a logger plugged in during a road.
    void listenTo(AppLogic_KIVtransfer& controller);

public slots:
    void loggerPlugged(int logger, const QString& family, int serial);
    void loggerUnplugged(int serial);
    void scenarioOver();
    void quitAsked();
    // The window keeps the loggers whose arrival it has just heard waiting for the road to end.
    void arrivalWaits();
    // The window takes the loggers that waited: on a road of their own, or on the road open.
    void waitingTaken();
    // The window has nothing left to take for them: on the road open, if any, its connection
    // listed them; otherwise they have no road.
    void waitingDropped();
    // The update panel's download of the software update has begun or is over.
    void updateDownloadChanged(bool downloading);

signals:
    // The loggers, numbered as they were plugged in, whose road has ended.
    void roadEnded(const QList<int>& loggers);

private:
    using Logger = road_recorder::Logger;
    using Road = road_recorder::Road;

    void panelSwitched();
    void panelInView();
    void panelRequestedAgain();
    void batteryTestingChanged();
    void updatingConnectionsChanged();
    // Opens a road for a logger with `serial`, setting out from the panel the window shows.
    void openRoad(int serial);
    // Puts `logger`, which waited, on the road open.
    void join(Logger logger);
    // Once the scenario is over, no road is open and no logger waits.
    void quitIfOver();
    void setupAnswered(bool startNew);
    // An end panel ends the road once in view; the update panel only once its download is over,
    // which changes what it says.
    bool endsRoad(int panel) const;
    // Road `road` ends on the panel it is on, with its words, held for a person watching.
    void endOn(int road);
    void photograph(const QString& panel, const QString& suffix = {});
    void answer(int road);
    void endRoad(int road);
    void stalled();
    void quit(bool asked);
    // Runs `step` once the events before it are handled, unless road `road` has ended by then.
    void soonForRoad(int road, const std::function<void()>& step);
    // Runs `step` after kHoldMs when a person watches (at once otherwise), unless road `road`
    // has ended by then.
    void heldForRoad(int road, const std::function<void()>& step);
    bool roadOpen(int road) const { return road_ && road_->number == road; }
    QString freeFolderFor(int serial) const;
    QString words() const;
    void tell(const char* event, QJsonObject fields = {});

    UIState_KIVtransfer& ui_;
    Hands hands_;
    Options options_;
    QFile events_;
    QElapsedTimer clock_;
    std::optional<Road> road_;
    std::vector<Logger> waiting_;  // plugged in during a road, waiting for the window to take them
    int roads_ = 0;
    QList<QString> folders_;  // taken by the roads of this run
    QString panel_;  // the panel switched to last
    bool inView_ = false;
    QElapsedTimer onScreen_;
    QTimer stall_{this};
    QTimer hold_{this};
    std::function<void()> held_;
    bool updateDownloading_ = false;
    bool scenarioOver_ = false;
    bool quitting_ = false;
};

}  // namespace kiv
