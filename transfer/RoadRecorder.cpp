/*
 * Follows each road, from the plugging of a logger to the panel where it ends, and records it as
 * events and pictures. The window's signals drive it: a switch notes the new panel, its coming
 * into view takes the picture and may begin the ending, and endRoad() reports the result. At most
 * one road is open in road_, while loggers that must wait for the next one stand in waiting_.
 * Steps put off to a later turn carry the road's number and are dropped if that road has closed
 * meanwhile. Without a folder nothing is written, but roads are tracked and signalled all the
 * same.
 */
#include "transfer/RoadRecorder.h"

#include <algorithm>
#include <utility>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include "base/Log.h"
#include "transfer/AppLogic_KIVtransfer.h"
#include "transfer/UIState_KIVtransfer.h"

namespace kiv {

namespace {

using Panel = UIState_KIVtransfer::Panel;

constexpr const char* kQuestion = "Start new recording?";

// The panels on which a road can end. The software update panel counts only under the further
// condition in endsRoad().
bool isEndPanel(int panel)
{
    switch (panel) {
    case Panel::PANEL_PROCESS_COMPLETE:
    case Panel::PANEL_DEVICE_ERROR:
    case Panel::PANEL_CLOUD_ERROR:
    case Panel::PANEL_NO_SETUP:
    case Panel::PANEL_BATTERY_DISCONNECTED:
    case Panel::PANEL_SOFTWARE_UPDATE:
    case Panel::PANEL_NOT_AUTHORISED:
        return true;
    default:
        return false;
    }
}

// A panel that never shows anything worth telling of.
bool isNoPanel(const QString& name) { return name.isEmpty() || name == "Blank" || name == "none"; }

// "DownloadPanel" is pictured as "Download".
QString pictureName(const QString& panel)
{
    return panel.endsWith("Panel") ? panel.left(panel.size() - 5) : panel;
}

}  // namespace

RoadRecorder::RoadRecorder(UIState_KIVtransfer& ui, Hands hands, Options options, QObject* parent)
    : QObject(parent), ui_(ui), hands_(std::move(hands)), options_(std::move(options))
{
    // Two clocks: this one stamps the events and is never restarted here, while onScreen_ restarts
    // at every panel switch.
    clock_.start();
    onScreen_.start();
    panel_ = ui_.switchedPanelName();
    stall_.setObjectName("stall");
    stall_.setSingleShot(true);
    stall_.setInterval(kStallMs);
    connect(&stall_, &QTimer::timeout, this, &RoadRecorder::stalled);
    hold_.setObjectName("hold");
    hold_.setSingleShot(true);
    hold_.setInterval(kHoldMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        // held_ is emptied before the step runs, because the step may be endRoad(), which clears
        // held_ and would otherwise destroy the function being executed.
        if (held_)
            std::exchange(held_, {})();
    });
    connect(&ui_, &UIState_KIVtransfer::panelSwitched, this, &RoadRecorder::panelSwitched);
    connect(&ui_, &UIState_KIVtransfer::panelInView, this, &RoadRecorder::panelInView);
    connect(&ui_, &UIState_KIVtransfer::panelRequestedAgain, this, &RoadRecorder::panelRequestedAgain);
    connect(&ui_, &UIState_KIVtransfer::batteryTestingChanged, this, &RoadRecorder::batteryTestingChanged);
    connect(&ui_, &UIState_KIVtransfer::updatingConnectionsChanged, this, &RoadRecorder::updatingConnectionsChanged);
    connect(&ui_, &UIState_KIVtransfer::setupAnswered, this, &RoadRecorder::setupAnswered);
    if (options_.folder.isEmpty())
        return;
    events_.setFileName(QDir(options_.folder).filePath(kEventsFile));
    // After a failure the file stays closed and tell() writes nothing; the roads themselves go on.
    if (!QDir().mkpath(options_.folder) || !events_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        KIVLOG(WARNING) << "Roads: cannot write " << events_.fileName().toStdString() << ": "
                        << events_.errorString().toStdString();
}

void RoadRecorder::listenTo(AppLogic_KIVtransfer& controller)
{
    connect(&controller, &AppLogic_KIVtransfer::arrivalWaits, this, &RoadRecorder::arrivalWaits);
    connect(&controller, &AppLogic_KIVtransfer::waitingDeviceTaken, this, &RoadRecorder::waitingTaken);
    connect(&controller, &AppLogic_KIVtransfer::waitingDeviceDropped, this, &RoadRecorder::waitingDropped);
    connect(&controller, &AppLogic::downloadingLatestSoftwareChanged, this,
            [this, &controller] { updateDownloadChanged(controller.downloadingLatestSoftware()); });
}

void RoadRecorder::openRoad(int serial)
{
    road_.emplace();
    road_->number = ++roads_;
    road_->folder = freeFolderFor(serial);
    road_->lastPanel = panel_;
    // The words count only if the panel is in view; otherwise they stay empty until panelInView()
    // reads them.
    road_->lastWords = inView_ ? words() : QString();
    folders_.append(road_->folder);
    stall_.start();
}

void RoadRecorder::loggerPlugged(int logger, const QString& family, int serial)
{
    // Noted before openRoad() fills road_, since the answer decides both the arriving mark and the
    // first picture.
    const bool opens = !road_;
    if (opens)
        openRoad(serial);
    // During a road, on it until the window has answered the arrival.
    road_->loggers.push_back({logger, serial, family, true, !opens, 0});
    tell("plugged", {{"road", road_->number}, {"logger", logger}, {"family", family}, {"serial", serial}});
    // A road sets out from the Ready panel the window already shows.
    if (opens && inView_ && ui_.switchedPanel() == Panel::PANEL_READY)
        photograph(panel_);
}

void RoadRecorder::loggerUnplugged(int serial)
{
    const auto waiting =
        std::find_if(waiting_.begin(), waiting_.end(), [serial](const Logger& l) { return l.serial == serial; });
    if (waiting != waiting_.end()) {
        // Gone before the window took it: it has no road, and what waits for its road goes on.
        const int logger = waiting->number;
        // The number was copied out first, as erasing invalidates the iterator.
        waiting_.erase(waiting);
        tell("unplugged", {{"road", 0}, {"serial", serial}});
        emit roadEnded({logger});
        quitIfOver();
        return;
    }
    // Zero stands for no road in the events, and it remains zero when the serial is not plugged in
    // on the open road.
    int road = 0;
    if (road_) {
        for (Logger& logger : road_->loggers) {
            if (logger.serial == serial && logger.in) {
                logger.in = false;
                road = road_->number;
            }
        }
    }
    tell("unplugged", {{"road", road}, {"serial", serial}});
    // The test for zero comes first: a road number other than zero proves that road_ is set. One
    // logger still plugged in keeps the road going.
    if (road == 0 || std::any_of(road_->loggers.begin(), road_->loggers.end(), [](const Logger& l) { return l.in; }))
        return;
    // The road goes on to what the window makes of it: an error panel, or the Ready panel once
    // it gives up the road. It ends there once that panel is in view, photographed, unless the
    // window is there already.
    road_->pulledOut = true;
    // Gives the window a full stall period to react; if nothing comes, stalled() ends the road.
    stall_.start();
    // The requested panel is compared too, because a switch that is still on its way would mean
    // the window has more to show.
    if (ui_.requestedPanel() == Panel::PANEL_READY && ui_.switchedPanel() == Panel::PANEL_READY && inView_)
        endRoad(road);
}

void RoadRecorder::scenarioOver()
{
    tell("scenario_over");
    // Set before the check, which needs it. If a road is still open, its own ending repeats the
    // check.
    scenarioOver_ = true;
    quitIfOver();
}

void RoadRecorder::arrivalWaits()
{
    if (!road_)
        return;
    std::vector<Logger>& loggers = road_->loggers;
    for (auto logger = loggers.begin(); logger != loggers.end();) {
        // Loggers the road already has, and those pulled out again, stay where they are. With A
        // settled and B arriving on road 3, A remains and B moves to waiting_ with waitsFor 3.
        if (!logger->arriving || !logger->in) {
            ++logger;
            continue;
        }
        logger->arriving = false;
        logger->waitsFor = road_->number;
        tell("waits", {{"road", road_->number}, {"logger", logger->number}, {"serial", logger->serial}});
        waiting_.push_back(*logger);
        logger = loggers.erase(logger);
    }
}

void RoadRecorder::waitingTaken()
{
    if (waiting_.empty())
        return;
    // The window has left the road they waited for, though its end panel may not have come
    // into view: it ends where it is. They are still waiting meanwhile, so the run goes on.
    if (road_ && road_->number == waiting_.front().waitsFor)
        endRoad(road_->number);
    std::vector<Logger> taken = std::exchange(waiting_, {});
    // A road open at this point is not the one they waited for, so they join it instead of opening
    // another.
    if (road_) {
        for (Logger& logger : taken)
            join(logger);
        return;
    }
    // The new road takes its folder name from the serial of the first logger that waited.
    openRoad(taken.front().serial);
    for (Logger& logger : taken) {
        logger.waitsFor = 0;
        road_->loggers.push_back(logger);
        tell("taken", {{"road", road_->number},
                       {"logger", logger.number},
                       {"family", logger.family},
                       {"serial", logger.serial}});
    }
    if (inView_ && ui_.switchedPanel() == Panel::PANEL_READY)
        photograph(panel_);
}

void RoadRecorder::waitingDropped()
{
    if (waiting_.empty())
        return;
    // Emptied before anything is reported, so quitIfOver() below no longer sees these loggers as
    // waiting.
    std::vector<Logger> dropped = std::exchange(waiting_, {});
    QList<int> roadless;
    for (Logger& logger : dropped) {
        if (road_) {
            join(logger);
        } else {
            tell("not_taken", {{"road", 0}, {"logger", logger.number}, {"serial", logger.serial}});
            roadless.append(logger.number);
        }
    }
    if (roadless.isEmpty())
        return;
    // Loggers that got no road are still reported as ended, all in one signal, so their numbers do
    // not go missing for the receiver.
    emit roadEnded(roadless);
    quitIfOver();
}

void RoadRecorder::updateDownloadChanged(bool downloading)
{
    // Stored even when no road is open, since endsRoad() reads it for later panels.
    updateDownloading_ = downloading;
    if (downloading || !road_ || !road_->endPanel.isEmpty())
        return;
    // Looked at once the window has heard of the end too: a download that failed takes it to an
    // error panel, where the road ends instead.
    const int road = road_->number;
    soonForRoad(road, [this, road] {
        if (!road_->endPanel.isEmpty() || !inView_ || ui_.switchedPanel() != Panel::PANEL_SOFTWARE_UPDATE ||
            ui_.requestedPanel() != Panel::PANEL_SOFTWARE_UPDATE)
            return;
        // Read again because the words noted earlier may date from the time the download was still
        // running.
        road_->lastPanel = panel_;
        road_->lastWords = words();
        endOn(road);
    });
}

void RoadRecorder::join(Logger logger)
{
    logger.waitsFor = 0;
    road_->loggers.push_back(logger);
    tell("joined", {{"road", road_->number}, {"logger", logger.number}, {"serial", logger.serial}});
}

void RoadRecorder::quitIfOver()
{
    // Every path that closes a road or empties waiting_ without a road comes through here, so the
    // last of them triggers the quit.
    if (scenarioOver_ && options_.quitWhenOver && !road_ && waiting_.empty())
        quit(false);
}

void RoadRecorder::quitAsked() { quit(true); }

void RoadRecorder::panelSwitched()
{
    // The old name, time and view state are saved before being overwritten, as the event below
    // describes the panel being left. restart() returns the elapsed milliseconds and begins the
    // count for the new panel.
    const QString previous = panel_;
    const double seconds = static_cast<double>(onScreen_.restart()) / 1000.0;
    const bool previousInView = inView_;
    panel_ = ui_.switchedPanelName();
    inView_ = false;
    if (!road_)
        return;
    // The panel was replaced before it came into view and so has no picture from panelInView().
    // 1234 ms is told as 1.23 seconds.
    if (!previousInView && !isNoPanel(previous))
        tell("passed_by", {{"road", road_->number}, {"panel", previous}, {"seconds", qRound(seconds * 100) / 100.0}});
    // Once an end panel is set, later switches no longer change what the road reports.
    if (road_->endPanel.isEmpty()) {
        road_->lastPanel = panel_;
        // Told once the panel has come into view.
        road_->lastWords.clear();
    }
    stall_.start();
}

void RoadRecorder::panelInView()
{
    inView_ = true;
    tell("panel", {{"road", road_ ? road_->number : 0}, {"panel", panel_}});
    if (!road_ || isNoPanel(panel_))
        return;
    const int road = road_->number;
    const int panel = ui_.switchedPanel();
    // The picture is taken before any answer or ending is scheduled, so it shows the panel as it
    // arrived.
    photograph(panel_);
    if (road_->endPanel.isEmpty())
        road_->lastWords = words();
    // Covers a battery test that began before the panel came into view; batteryTestingChanged()
    // covers one that begins later. The flag keeps it to one such picture per road.
    if (panel == Panel::PANEL_ATTEMPTING_TO_CONNECT && ui_.batteryTesting() && !road_->batteryPictured) {
        road_->batteryPictured = true;
        photograph(panel_, "_batteryTest");
    }
    if (panel == Panel::PANEL_SETUP_OPTIONS)
        heldForRoad(road, [this, road] { answer(road); });
    // An end panel closes the road after the hold, whereas Ready closes it at once and only if
    // every logger was pulled out.
    if (endsRoad(panel) && road_->endPanel.isEmpty()) {
        endOn(road);
    } else if (road_->pulledOut && panel == Panel::PANEL_READY) {
        endRoad(road);
    }
}

// A repeated request for the panel already shown brings no switch, so the picture, the words and
// the ending are handled here. This happens when a new road starts while the previous end panel is
// still in view.
void RoadRecorder::panelRequestedAgain()
{
    // An open road that has not ended yet, set out from the end panel in view.
    if (!road_ || !road_->endPanel.isEmpty() || !inView_)
        return;
    const int panel = ui_.switchedPanel();
    if (panel != ui_.requestedPanel() || !isEndPanel(panel))
        return;
    photograph(panel_);
    road_->lastPanel = panel_;
    road_->lastWords = words();
    if (endsRoad(panel))
        endOn(road_->number);
}

void RoadRecorder::updatingConnectionsChanged()
{
    // A connection begins: it lists every logger on the bus, and those that arrived during the
    // road are on it.
    if (!road_ || !ui_.updatingConnections())
        return;
    for (Logger& logger : road_->loggers)
        logger.arriving = false;
}

void RoadRecorder::batteryTestingChanged()
{
    if (!road_ || !ui_.batteryTesting())
        return;
    // After every other receiver of the change, so that the panel shows the test begun.
    const int road = road_->number;
    soonForRoad(road, [this] {
        if (inView_ && ui_.switchedPanel() == Panel::PANEL_ATTEMPTING_TO_CONNECT && ui_.batteryTesting() &&
            !road_->batteryPictured) {
            road_->batteryPictured = true;
            photograph(panel_, "_batteryTest");
        }
    });
}

void RoadRecorder::setupAnswered(bool startNew)
{
    tell("answered",
         {{"road", road_ ? road_->number : 0}, {"question", kQuestion}, {"answer", startNew ? "yes" : "no"}});
}

void RoadRecorder::photograph(const QString& panel, const QString& suffix)
{
    // Counted even when no picture gets written, so a failure leaves a gap in the numbers. Needs
    // an open road. Picture 3 of "DownloadPanel" with the suffix "_batteryTest" becomes
    // "03_Download_batteryTest.png".
    const int number = ++road_->pictures;
    const QString file = QString("%1/%2_%3%4.png")
                             .arg(road_->folder)
                             .arg(number, 2, 10, QChar('0'))
                             .arg(pictureName(panel), suffix);
    if (options_.folder.isEmpty())
        return;
    const QDir folder(options_.folder);
    QString failure;
    const QImage image = hands_.photograph();
    if (image.isNull()) {
        failure = "the window gave no picture";
    } else if (!folder.mkpath(road_->folder)) {
        failure = "cannot make the folder " + folder.filePath(road_->folder);
    } else {
        // Whole or not at all: a picture cut short never stands under its name.
        QSaveFile out(folder.filePath(file));
        if (!out.open(QIODevice::WriteOnly) || !image.save(&out, "PNG") || !out.commit())
            failure = out.errorString().isEmpty() ? QString("cannot write the picture") : out.errorString();
    }
    QJsonObject fields{{"road", road_->number}, {"panel", panel}, {"file", file}};
    if (!failure.isEmpty())
        fields.insert("reason", failure);
    tell(failure.isEmpty() ? "picture" : "picture_failed", fields);
}

bool RoadRecorder::endsRoad(int panel) const
{
    // While the update is downloading its panel is only a stop on the way; updateDownloadChanged()
    // ends the road when the download is over.
    return isEndPanel(panel) && !(panel == Panel::PANEL_SOFTWARE_UPDATE && updateDownloading_);
}

void RoadRecorder::endOn(int road)
{
    // A filled endPanel marks the road as ending and fixes its result, though road_ stays open
    // until the delayed step runs.
    road_->endPanel = road_->lastPanel;
    road_->endWords = road_->lastWords;
    heldForRoad(road, [this, road] { endRoad(road); });
}

void RoadRecorder::answer(int road)
{
    // The person at the window may have answered, or the road moved on. The answer is told
    // once the controller has taken it.
    if (!roadOpen(road) || ui_.requestedPanel() != Panel::PANEL_SETUP_OPTIONS)
        return;
    hands_.answerYes();
}

void RoadRecorder::endRoad(int road)
{
    if (!roadOpen(road))
        return;
    // The road is copied and closed before anything is told, so a receiver of roadEnded that plugs
    // in a logger opens a fresh road. The timers are cleared first for the same reason: they must
    // not act on that new road.
    const Road ended = *road_;
    road_.reset();
    stall_.stop();
    hold_.stop();
    held_ = {};
    const bool onEndPanel = !ended.endPanel.isEmpty();
    QJsonArray serials;
    QList<int> loggers;
    for (const Logger& logger : ended.loggers) {
        serials.append(logger.serial);
        loggers.append(logger.number);
    }
    tell("road_ended", {{"road", road},
                        {"serials", serials},
                        {"last_panel", onEndPanel ? ended.endPanel : ended.lastPanel},
                        {"words", onEndPanel ? ended.endWords : ended.lastWords},
                        {"pulled_out", ended.pulledOut}});
    emit roadEnded(loggers);
    // Comes after the signal, so a road opened by a receiver keeps the run alive.
    quitIfOver();
}

void RoadRecorder::stalled()
{
    if (!road_)
        return;
    // A window resting on Ready, or a road without loggers, has nothing more to come. On other
    // panels the work may just be slow, so another period begins.
    if (road_->pulledOut || ui_.switchedPanel() == Panel::PANEL_READY)
        endRoad(road_->number);
    else
        stall_.start();
}

void RoadRecorder::quit(bool asked)
{
    // The first call wins, and its `asked` value is the one recorded.
    if (quitting_)
        return;
    quitting_ = true;
    tell("quit", {{"asked", asked}});
    // Left to the next turn of the event loop, so the calls and signals now in progress can finish
    // first.
    QTimer::singleShot(0, this, [this] { hands_.quit(); });
}

void RoadRecorder::soonForRoad(int road, const std::function<void()>& step)
{
    // The step is captured by copy, as the caller's function object may be gone by then. The road
    // is checked when the step runs, not when it is scheduled.
    QTimer::singleShot(0, this, [this, road, step] {
        if (roadOpen(road))
            step();
    });
}

void RoadRecorder::heldForRoad(int road, const std::function<void()>& step)
{
    if (!options_.watched) {
        soonForRoad(road, step);
        return;
    }
    // There is one held step at a time: a newer one replaces it, and start() begins the hold
    // period afresh.
    held_ = [this, road, step] {
        if (roadOpen(road))
            step();
    };
    hold_.start();
}

QString RoadRecorder::words() const { return hands_.words ? hands_.words() : QString(); }

QString RoadRecorder::freeFolderFor(int serial) const
{
    const QString base = QString::number(serial);
    QString name = base;
    // Names used in this run count as taken even if no folder was made for them. Serial 1234 gives
    // "1234", then "1234-2", then "1234-3".
    for (int n = 2; folders_.contains(name) || (!options_.folder.isEmpty() && QDir(options_.folder).exists(name)); ++n)
        name = base + "-" + QString::number(n);
    return name;
}

void RoadRecorder::tell(const char* event, QJsonObject fields)
{
    if (!events_.isOpen())
        return;
    // Seconds since the recorder was built: 1530 ms is written as 1.53.
    fields.insert("t", static_cast<double>(clock_.elapsed()) / 1000.0);
    fields.insert("event", event);
    events_.write(QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n');
    // Each event is one line of JSON, flushed at once so that lines already told do not sit in the
    // buffer if the process ends abruptly.
    events_.flush();
}

}  // namespace kiv
