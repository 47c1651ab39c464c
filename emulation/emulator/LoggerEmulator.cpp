/*
 * Plays the device end of a serial link to a data logger: host bytes go in, and replies and memory
 * sectors come out with the timing and damage that the fault settings ask for. onHostByte() is the
 * main path; it gives a byte to a handler waiting for parameters, to a pending start block, to a
 * half-read tag, or to dispatch(), which looks the command up in a table. Handlers work on state_
 * and answer through reply(). Sector streams run apart from that: a request sets up stream_, and
 * fillStream() sends as line changes and host polls call it.
 */
#include "emulation/emulator/LoggerEmulator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "emulation/emulator/LoggerEmulator_LapTAC.h"
#include "emulation/emulator/LoggerEmulator_MK4.h"
#include "emulation/emulator/LoggerEmulator_MK4Plus.h"
#include "emulation/emulator/LoggerEmulator_Micro.h"
#include "emulation/emulator/LoggerEmulator_ROQ.h"
#include "emulation/emulator/LoggerEmulator_mK3.h"
#include "emulation/emulator/LoggerProtocol.h"
#include "emulation/emulator/SplitMix.h"

namespace kiv::emulator {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kDescriptionRest[] = "_motiKIV";
constexpr std::uint8_t kSetTimeAck = protocol::kSetDeviceTime;
constexpr std::uint8_t kDownloadedMark = protocol::kTagSetDownloaded;
constexpr std::uint8_t kInfoFlagSet = 1;
constexpr std::uint8_t kBadStopReason = 0xFF;
constexpr std::uint8_t kAccelStuckBit = 0x10;
constexpr std::uint32_t kOldFirmwareRunCount = 218;
constexpr int kCompatibilityHighByteCodes[] = {6, 12, 13, 15, 16, 17, 18};
constexpr int kShortSerialDeviceCode = 41;
constexpr std::uint8_t kGarbledEchoBits = 0x01;
constexpr std::uint32_t kClockSetAgoSeconds = 3600;
constexpr std::uint32_t kRecordingEndedAgoSeconds = 60;
constexpr std::uint16_t kMillivoltsPerValueUnit = 5;
// Battery readings divided by this give volts, which the set-up history holds in 5 mV units: a
// reading of 185 is 3.996 V and is stored as 799.
constexpr double kBatteryUnitsPerVolt = 46.3;

// Offsets in the "o" (last sector) reply.
constexpr std::size_t kLastSectorStartBlock = 40;
constexpr std::size_t kLastSectorFlagOffset = 52;
constexpr std::size_t kLastSectorDownloadedOffset = 63;

// Offsets in the "x" (recording information) reply.
constexpr std::size_t kInfoFlagOffset = 2;
constexpr std::size_t kInfoStartOffset = 10;
constexpr std::size_t kInfoTimeBase = 14;
constexpr std::size_t kInfoStopOffset = 18;
constexpr std::size_t kInfoLedFlashes = 22;
constexpr std::size_t kInfoStopByte = 26;
constexpr std::size_t kInfoWatchdog = 28;

// Writes the lowest `bytes` bytes of v, low byte first, and drops the rest: 0x012345 in three
// bytes is 45 23 01, and a three-byte field holds at most 16777215.
void putLE(std::uint8_t* p, std::uint32_t v, int bytes)
{
    for (int b = 0; b < bytes; ++b)
        p[b] = std::uint8_t(v >> (8 * b));
}

std::uint32_t getLE(std::span<const std::uint8_t> p, int bytes)
{
    std::uint32_t v = 0;
    for (int b = bytes - 1; b >= 0; --b)
        v = (v << 8) | p[b];
    return v;
}

std::uint32_t secondsSince2004Now()
{
    using namespace std::chrono;
    const auto since = floor<seconds>(system_clock::now()) - sys_days{year{2004} / January / 1};
    return std::uint32_t(since.count() % protocol::kClockPeriodSeconds);
}

}  // namespace

std::unique_ptr<LoggerEmulator> LoggerEmulator::create(LoggerFamily family, std::uint16_t serialLow,
                                                       std::uint8_t serialHead)
{
    switch (family) {
    case LoggerFamily::Micro: return std::make_unique<LoggerEmulator_Micro>(serialLow, serialHead);
    case LoggerFamily::MK4: return std::make_unique<LoggerEmulator_MK4>(serialLow, serialHead);
    case LoggerFamily::MK4Plus: return std::make_unique<LoggerEmulator_MK4Plus>(serialLow, serialHead);
    case LoggerFamily::mK3: return std::make_unique<LoggerEmulator_mK3>(serialLow, serialHead);
    case LoggerFamily::LapTAC: return std::make_unique<LoggerEmulator_LapTAC>(serialLow, serialHead);
    case LoggerFamily::ROQ: return std::make_unique<LoggerEmulator_ROQ>(serialLow, serialHead);
    }
    return nullptr;
}

LoggerEmulator::LoggerEmulator(LoggerFamily family, std::uint16_t serialLow, std::uint8_t serialHead)
    : traits_(familyTraits(family))
{
    identity_.serialHead = serialHead;
    identity_.serialLow = serialLow;
    identity_.deviceType = traits_.deviceType;
    identity_.deviceCode = traits_.deviceCode;
    identity_.firmwareVersion = traits_.firmwareVersion;
    state_.parameters = ParameterBlock::build(identity_, traits_.defaults, state_.setupNumber);
    // A fresh logger waits for an immediate start of a week's recording.
    const std::uint32_t weekBlocks = 7u * 86400u * traits_.defaults.rateHz / protocol::kSamplesPerLedFlash;
    state_.startBlock = {1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // Bytes 4 to 6 hold the recording length in blocks of kSamplesPerLedFlash sample periods, low
    // byte first. Byte 0 is the start mode and bytes 1 to 3 the start offset, as loadRecording()
    // fills them.
    putLE(&state_.startBlock[4], weekBlocks, 3);
    setFreshClock(secondsSince2004Now());
}

void LoggerEmulator::setFreshClock(std::uint32_t secondsSince2004)
{
    // Adding a period before the subtraction keeps the unsigned value from going below zero: at
    // 600 s the clock was set at period - 3000, and with the 3600 s counted since then it still
    // reads 600.
    state_.clockSetValue = (secondsSince2004 % protocol::kClockPeriodSeconds + protocol::kClockPeriodSeconds -
                            kClockSetAgoSeconds) %
                           protocol::kClockPeriodSeconds;
    state_.secondsSinceClockSet = kClockSetAgoSeconds;
    if (link_)
        clockAnchor_ = link_->now();
    state_.setupHistory = {};
    state_.setupHistory.add({0, state_.clockSetValue,
                             std::uint16_t(state_.battery / kBatteryUnitsPerVolt * 1000 / kMillivoltsPerValueUnit),
                             traits_.defaults.rateHz, traits_.defaults.bits, traits_.defaults.rangeCode});
}

std::string LoggerEmulator::eepromDescription() const
{
    return std::string(traits_.descriptionCode) + kDescriptionRest;
}

std::string LoggerEmulator::eepromSerial() const
{
    return std::string(traits_.productionCode) + "_" + identity_.serialNumberText();
}

void LoggerEmulator::setFirmwareVersion(int firmware)
{
    identity_.firmwareVersion = firmware;
    commands_.fill(std::nullopt);  // the family's commands may depend on the firmware
}

void LoggerEmulator::setRecordingParameters(const RecordingParameters& params)
{
    // Rewrites the whole block with the present set-up number: this is no set-up by the host, so
    // neither the count nor the history moves.
    state_.parameters = ParameterBlock::build(identity_, params, state_.setupNumber);
}

RecordingParameters LoggerEmulator::recordingParameters() const
{
    return ParameterBlock::parameters(state_.parameters, identity_.deviceCode);
}

SectorFormat LoggerEmulator::commonSectorFormat(const RecordingParameters& params) const
{
    SectorFormat f;
    const bool tenBit = params.bits == 10;
    // The payload holds a whole number of samples either way: 248 / 4 = 62 at 10 bits, 252 / 3 =
    // 84 at 8 bits.
    f.payloadBytes = tenBit ? 248 : 252;
    f.bytesPerSample = tenBit ? 4 : 3;
    f.runCountPlusOne = identity_.firmwareVersion < int(kOldFirmwareRunCount);
    return f;
}

SectorFormat LoggerEmulator::sectorFormat(const RecordingParameters& params) const
{
    return commonSectorFormat(params);
}

std::shared_ptr<const RecordingMemory> LoggerEmulator::recordingOf(const RecordingSpec& spec) const
{
    // The parameters are read back from the block that the host is shown, so the samples agree
    // with the rate, bits and range it is told. The emulator's state does not change here.
    const RecordingParameters params = recordingParameters();
    SectorFormat format = sectorFormat(params);
    format.unwrittenByte = spec.unwrittenSectorByte;
    SignalFormat signalFormat;
    signalFormat.rateHz = sampleRate(params);
    signalFormat.bits = params.bits;
    signalFormat.rangeG = params.rangeG();
    signalFormat.magnetometer = format.interleavedMagnetometer;
    signalFormat.coarseMagnetometer = format.interleavedMagnetometer && format.bytesPerSample == 3;
    return std::make_shared<const RecordingMemory>(GeneratedSignal(spec.script, spec.seed, signalFormat), format);
}

const RecordingMemory& LoggerEmulator::loadRecording(const RecordingSpec& spec)
{
    return loadRecording(spec, recordingOf(spec));
}

const RecordingMemory& LoggerEmulator::loadRecording(const RecordingSpec& spec,
                                                     std::shared_ptr<const RecordingMemory> memory)
{
    const RecordingParameters params = recordingParameters();
    // The clock was set before the recording, which ended a minute before now: the device's
    // time of day stays, the time of the last set moves back.
    const std::uint32_t elapsed = spec.startOffsetSeconds + memory->durationSeconds() + kRecordingEndedAgoSeconds;
    // Taken before the clock fields change, because deviceSeconds() depends on them. With a start
    // offset of 0 and a recording of 3600 s, elapsed is 3660: the set time becomes now - 3660 and
    // the seconds since then 3660, so their sum stays the time of day.
    const std::uint64_t deviceNow = std::uint64_t(state_.clockSetValue) + deviceSeconds();
    state_.clockSetValue = std::uint32_t((deviceNow + protocol::kClockPeriodSeconds -
                                          elapsed % protocol::kClockPeriodSeconds) %
                                         protocol::kClockPeriodSeconds);
    state_.secondsSinceClockSet = elapsed;
    if (link_)
        clockAnchor_ = link_->now();
    else
        clockAnchor_.reset();  // counting starts when the logger is plugged in
    // The time base is copied, so a later clock set does not shift a recording already stored.
    state_.recording = StoredRecording{memory, spec, state_.clockSetValue};
    state_.downloadedMark = false;
    state_.startBlock = {spec.startMode, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    putLE(&state_.startBlock[1], spec.startOffsetSeconds, 3);
    // The programmed length counts blocks of one LED flash's periods, as its flashes count them.
    const std::uint8_t flashRateHz = sectorFormat(params).ledFlashRateHz;
    const std::uint32_t lengthRateHz = flashRateHz != 0 ? flashRateHz : sampleRate(params);
    const std::uint32_t programmedBlocks =
        spec.programmedSeconds ? *spec.programmedSeconds * lengthRateHz / protocol::kSamplesPerLedFlash
                               : memory->ledFlashCount();
    putLE(&state_.startBlock[4], programmedBlocks, 3);
    return *memory;
}

// Takes away the recording but leaves the start block, the downloaded mark and an older recording
// held in variant_, which sectorAt() still serves.
void LoggerEmulator::eraseMemory() { state_.recording.reset(); }

const RecordingMemory* LoggerEmulator::memory() const
{
    return state_.recording ? state_.recording->memory.get() : nullptr;
}

// --- the port ---------------------------------------------------------------------------

void LoggerEmulator::attach(ftdi::emu::PortLink* link)
{
    // The clock counts only while plugged in: time on an unplugged emulator has no clock
    // to be measured by.
    state_.secondsSinceClockSet = deviceSeconds();
    // The seconds counted so far were folded in just above, while the old link and anchor still
    // stood; without this reset they could be counted a second time.
    clockAnchor_.reset();
    SerialPeer::attach(link);
    if (link)
        clockAnchor_ = link->now();
    if (!link) {
        // Unplugged: the session and whatever was under way end.
        state_.sessionOpen = false;
        expectation_.reset();
        pendingStartBlock_.reset();
        tagMatched_ = 0;
        stream_.reset();
        delayed_.clear();
        lastReplyDue_ = {};
        noise_.clear();
    }
}

platform::Clock::time_point LoggerEmulator::now() const
{
    return link_ ? link_->now() : platform::now();
}

std::uint32_t LoggerEmulator::clockReading() const
{
    return std::uint32_t((std::uint64_t(state_.clockSetValue) + deviceSeconds()) % protocol::kClockPeriodSeconds);
}

std::uint32_t LoggerEmulator::deviceSeconds() const
{
    if (!link_ || !clockAnchor_)
        return state_.secondsSinceClockSet;
    // An anchor later than the link's present time counts as zero, as a negative span would turn
    // into a huge unsigned number. Fractions of a second are dropped.
    const auto counted = std::max(link_->now() - *clockAnchor_, platform::Clock::duration::zero());
    return state_.secondsSinceClockSet +
           std::uint32_t(std::chrono::duration_cast<std::chrono::seconds>(counted).count());
}

namespace {

// The command bytes after which the logger takes the bytes that follow as what it is to hold.
bool writesToTheLogger(std::uint8_t byte)
{
    using namespace protocol;
    static constexpr std::uint8_t kWrites[] = {kWriteFileCode, kWriteStartBlock, kWriteSerial, kSetDeviceTime,
                                               std::uint8_t(kTag[0])};
    return std::find(std::begin(kWrites), std::end(kWrites), byte) != std::end(kWrites);
}

}  // namespace

// Order matters here: due replies leave first, then the byte is numbered, put through the faults,
// and checked against a running stream and the line speed. Only then is it given a meaning, tried
// in turn as an awaited parameter, the answer to a pending start block, part of a tag, and a
// command.
void LoggerEmulator::onHostByte(std::uint8_t byte)
{
    releaseDelayedReplies();
    if (!link_)
        return;
    // A byte that arrives on a link takes a number, starting at 1, even if it is then lost or
    // comes at the wrong speed; faults_.hostBytes and the heard-at records use this numbering.
    ++hostBytesHeard_;
    const auto t = now();
    // The wait for parameter bytes runs from the logger's own last reply byte when that went
    // out later: the host answers what it has read.
    const bool stale = t - std::max(lastByteAt_, lastReplyDue_) > kParameterTimeout;
    const auto noise = std::ranges::find(faults_.hostBytes, hostBytesHeard_, &LoggerFaults::HostByte::at);
    bool garbled = false;
    if (noise != faults_.hostBytes.end()) {
        // A flip of 0 means that the byte is lost; another value is XORed in. With sparesWrites, a
        // command byte that the flip would turn into a writing command goes through undamaged.
        if (noise->flip == 0)
            return;
        const bool takenAsACommand = !expectation_ || stale;
        garbled = !(noise->sparesWrites && takenAsACommand && writesToTheLogger(byte ^ noise->flip));
        if (garbled)
            byte ^= noise->flip;
    }
    if (faults_.silent)
        return;
    // The pending block is kept when the commit byte is lost, so a repeated commit byte can still
    // complete the set-up.
    if (pendingStartBlock_ && !expectation_ && byte == protocol::kCommitProgramming && faults_.commitsLost > 0
        && (!faults_.commitsLostWhereNothingShows || commitShowsNothing(*pendingStartBlock_))) {
        --faults_.commitsLost;
        return;
    }
    // A stream that is under way ignores the host's bytes until it finishes or the line leaves the
    // download speed. One still waiting gives way, and the byte goes on to be read as a command.
    if (stream_ && !stream_->finished) {
        if (stream_->started)
            return;  // busy sending sectors
        stream_.reset();  // the host gave up before switching speed
    }
    // At any other speed the logger's UART sees only garbage.
    if (link_->baudRate() != protocol::kCommandBaud)
        return;
    lastByteAt_ = t;
    // A parameter that comes too late ends the wait, and the byte itself is taken as new input, so
    // a half-sent command does not swallow the next one.
    if (expectation_ && stale)
        expectation_.reset();
    if (expectation_) {
        expectation_->bytes.push_back(byte);
        if (expectation_->bytes.size() == expectation_->count) {
            // Moved out and cleared before the call, so that a handler can itself call expect()
            // without its new wait being wiped.
            Expectation done = std::move(*expectation_);
            expectation_.reset();
            (this->*done.handler)(done.bytes);
            replyFault_ = {};
        }
        return;
    }
    // The byte right after the start block decides: the commit byte puts the block into force,
    // another drops it and is then handled as usual.
    if (pendingStartBlock_) {
        const auto block = *pendingStartBlock_;
        pendingStartBlock_.reset();
        if (byte == protocol::kCommitProgramming) {
            state_.startBlock = block;
            commitsHeardAt_.push_back(hostBytesHeard_);
            commitProgramming();
            return;
        }
    }
    // A byte that breaks the tag is not consumed; it falls through and may be a command of its
    // own.
    if (tagMatched_ > 0 && continueTag(byte))
        return;
    // Set by the command byte and still valid when startStream() looks at it, as awaited parameter
    // bytes leave this method before reaching here.
    requestGarbledIntoBeing_ = garbled;
    dispatch(byte);
}

void LoggerEmulator::onLineChange()
{
    releaseDelayedReplies();
    if (!link_ || !stream_ || stream_->finished)
        return;
    if (stream_->started && link_->baudRate() != protocol::kDownloadBaud) {
        stream_->finished = true;  // the host is back at command speed
        return;
    }
    fillStream();
}

void LoggerEmulator::onHostPoll()
{
    releaseDelayedReplies();
    fillStream();
}

void LoggerEmulator::buildCommandTable()
{
    using namespace protocol;
    // Columns are the command byte, the number of parameter bytes that follow, the handler, and
    // whether it works without an open session.
    const CommandRow common[] = {
        {kConnect, 0, &LoggerEmulator::onConnect, true},
        {kDisconnect, 0, &LoggerEmulator::onDisconnect, true},
        {kWriteSerial, kWriteSerialParamBytes, &LoggerEmulator::onWriteSerial, true},
        {kReadDeviceTime, 0, &LoggerEmulator::onDeviceTime, false},
        {kReadCompatibility, 0, &LoggerEmulator::onCompatibility, false},
        {kReadBattery, 0, &LoggerEmulator::onBattery, false},
        {kReadSerialNumber, 0, &LoggerEmulator::onSerialNumber, false},
        {kReadAccelerations, 0, &LoggerEmulator::onAccelerations, false},
        {kSetDeviceTime, 0, &LoggerEmulator::onSetTime, false},
        {kReadLastSector, 0, &LoggerEmulator::onLastSector, false},
        {kReadParameters, 0, &LoggerEmulator::onParameters, false},
        {kReadFileCode, 0, &LoggerEmulator::onFileCode, false},
        {kReadStopSector, 0, &LoggerEmulator::onStopSector, false},
        {kReadRecordingInfo, 0, &LoggerEmulator::onRecordingInfo, false},
        {kReadEeprom, 0, &LoggerEmulator::onEeprom, false},
        {kReadStopSectorBadStop, 0, &LoggerEmulator::onBadStopSector, false},
        {kStreamSectors, kStreamSectorsParamBytes, &LoggerEmulator::onStreamSectors, false},
        {kWriteFileCode, kFileCodeBytes, &LoggerEmulator::onWriteFileCode, false},
        {kWriteStartBlock, kStartBlockBytes, &LoggerEmulator::onWriteStartBlock, false},
        {std::uint8_t(kTag[0]), 0, &LoggerEmulator::onTagStart, false},
    };
    for (const CommandRow& row : common)
        commands_[row.byte] = row;
    // Family rows come last so that one with the same byte replaces the common row.
    for (const CommandRow& row : familyCommands())
        commands_[row.byte] = row;
}

std::vector<std::uint32_t> LoggerEmulator::requestsHeardAt(std::uint8_t command) const
{
    std::vector<std::uint32_t> at;
    for (const auto& [byte, heardAt] : requestsHeardAt_)
        if (byte == command)
            at.push_back(heardAt);
    return at;
}

void LoggerEmulator::dispatch(std::uint8_t byte)
{
    // Filled at first use and refilled after setFirmwareVersion() empties it. The connect row is
    // in every filled table, so its absence means that the table is empty.
    if (!commands_[protocol::kConnect])
        buildCommandTable();
    if (faults_.silentFromCommand == byte)
        faults_.silent = true;
    if (faults_.silent)
        return;
    const std::optional<CommandRow>& row = commands_[byte];
    if (!row)
        return;
    // Refused commands return before they are counted, so they use up no reply fault and set off
    // no noise.
    if (!row->outsideSession && (!state_.sessionOpen || state_.activelyRecording))
        return;
    // The count goes up before takeNoise() compares it, which makes the first request number 1.
    // takeReplyFaults() must come before takeNoise(): it empties replyFault_, to which takeNoise()
    // may add.
    ++requestsTaken_[byte];
    requestsHeardAt_.emplace_back(byte, hostBytesHeard_);
    takeReplyFaults(byte);
    takeNoise(byte);
    if (row->paramBytes > 0) {
        // replyFault_ stays set through the wait, so that it can act on the reply made once the
        // parameters are in.
        expect(row->paramBytes, row->handler);
        return;
    }
    (this->*row->handler)({});
    replyFault_ = {};
}

void LoggerEmulator::takeNoise(std::uint8_t command)
{
    for (const LoggerFaults::NoiseAfterRequest& noise : faults_.noiseAfterRequests) {
        if (noise.command != command || noise.request != requestsTaken_[command])
            continue;
        // Noise that copies the reply's last byte has to wait until reply() knows that byte,
        // though its delay counts from the request. If no reply comes, it is dropped with the rest
        // of replyFault_.
        if (noise.likeLastReplyByte)
            replyFault_.likeLastByte.push_back({now() + noise.delay, noise.bytes});
        else if (!noise.bytes.empty())
            noise_.push_back({now() + noise.delay, noise.bytes});
    }
}

// Faults are spent when the request is taken, whether or not a reply follows. Where several set
// the same thing, the longer reply time wins, and an entry of lateLastBytes replaces the delay
// from lateLastByte.
void LoggerEmulator::takeReplyFaults(std::uint8_t command)
{
    replyFault_ = {};
    replyFault_.command = command;
    if (const auto slow = variant_.replyTimes.find(command); slow != variant_.replyTimes.end())
        replyFault_.replyTime = slow->second;
    if (const auto held = faults_.replyTimes.find(command); held != faults_.replyTimes.end())
        replyFault_.replyTime = std::max(replyFault_.replyTime, held->second);
    if (faults_.cutReplyOnce && faults_.cutReplyOnce->command == command) {
        replyFault_.cutTo = faults_.cutReplyOnce->keep;
        faults_.cutReplyOnce.reset();
    }
    if (auto& late = faults_.lateLastByte; late && late->command == command) {
        replyFault_.lastByteLate = late->delay;
        if (--late->replies <= 0)
            late.reset();
    }
    if (auto& late = faults_.lateLastBytes; late && late->command == command) {
        if (!late->delays.empty()) {
            replyFault_.lastByteLate = late->delays.front();
            late->delays.erase(late->delays.begin());
        }
        if (late->delays.empty())
            late.reset();
    }
    if (auto& garble = faults_.garbleReply; garble && garble->command == command && !takeGarble(*garble, replyFault_))
        garble.reset();
    // The predicate does the taking as well as the test: it moves each matching entry on by one
    // request and removes those used up.
    std::erase_if(faults_.garbleReplies, [&](LoggerFaults::GarbleReply& garble) {
        return garble.command == command && !takeGarble(garble, replyFault_);
    });
}

// Returns whether the entry has anything left for later requests. skip lets requests pass
// unharmed, and apart sets the distance between harmed ones: with skip 0, apart 3 and replies 2,
// requests 1 and 4 are garbled, 2 and 3 pass, and the entry ends.
bool LoggerEmulator::takeGarble(LoggerFaults::GarbleReply& garble, ReplyFault& fault)
{
    if (garble.skip > 0) {
        --garble.skip;
        return true;
    }
    if (!garble.sequence.empty()) {
        // An empty element of the sequence uses up a request and leaves its reply as it is.
        if (const std::optional<std::uint8_t> value = garble.sequence.front())
            fault.garbles.push_back({garble.at, *value, garble.flip});
        garble.sequence.pop_front();
        return !garble.sequence.empty();
    }
    fault.garbles.push_back({garble.at, garble.value, garble.flip});
    garble.skip = garble.apart - 1;
    return --garble.replies > 0;
}

// tagMatched_ counts the tag bytes seen; once it reaches kTagBytes, the next byte names the
// operation. The result says whether the byte was consumed. On false the caller dispatches it, so
// a first tag byte that arrives as a mismatch starts the tag again.
bool LoggerEmulator::continueTag(std::uint8_t byte)
{
    if (tagMatched_ < protocol::kTagBytes) {
        if (byte == std::uint8_t(protocol::kTag[tagMatched_])) {
            ++tagMatched_;
            return true;
        }
        tagMatched_ = 0;
        return false;
    }
    tagMatched_ = 0;
    if (byte == protocol::kTagSetParameters) {
        parameterBlocksHeardAt_.push_back(hostBytesHeard_);
        // Turns an offset in the coming block into a host byte number: if this byte is number 100,
        // offset 5 means number 106. The exchange spends the fault on this one block.
        if (const std::optional<LoggerFaults::BlockByte> noise = std::exchange(faults_.blockByte, std::nullopt))
            faults_.hostBytes.push_back({hostBytesHeard_ + 1 + static_cast<std::uint32_t>(noise->at), noise->flip});
        expect(ParameterBlock::kSize, &LoggerEmulator::onSetParameters);
        return true;
    }
    if (byte == protocol::kTagSetDownloaded) {
        if (faults_.downloadedMarksLost > 0)
            --faults_.downloadedMarksLost;
        else
            onSetDownloaded({});
        return true;
    }
    return false;
}

// Sets the handler for the next `count` bytes and replaces an earlier wait. count must be above
// zero, as the size is compared after a byte is added.
void LoggerEmulator::expect(std::size_t count, Handler handler)
{
    expectation_ = Expectation{count, handler, {}};
}

void LoggerEmulator::reply(std::span<const std::uint8_t> bytes)
{
    if (!link_)
        return;
    // Taken and emptied at once, so a request's faults act on its first reply only.
    ReplyFault fault = std::exchange(replyFault_, {});
    if (!bytes.empty()) {
        // Queued before the reply goes out, so that noise already due follows the reply's head.
        for (DelayedReply& noise : fault.likeLastByte) {
            noise.bytes.insert(noise.bytes.begin(), bytes.back());
            noise_.push_back(std::move(noise));
        }
    }
    Bytes garbled;
    for (const ReplyFault::Garble& garble : fault.garbles) {
        if (garble.at >= bytes.size())
            continue;
        // The copy is made for the first garble that falls inside the reply, and later ones work
        // on it; a position past the end has no effect.
        if (garbled.empty())
            garbled.assign(bytes.begin(), bytes.end());
        garbled[garble.at] = garble.flip ? std::uint8_t(garbled[garble.at] ^ garble.value) : garble.value;
    }
    if (!garbled.empty())
        bytes = garbled;
    if (fault.cutTo) {
        // Garbling precedes the cut, so its positions refer to the whole reply. A cut to zero
        // sends nothing at all.
        bytes = bytes.first(std::min(*fault.cutTo, bytes.size()));
        if (bytes.empty())
            return;
    }
    // Recorded after the damage, so the set holds the values that go out, not those measured.
    if (fault.command == protocol::kReadBattery && bytes.size() > kBatteryValueByte)
        batteryValuesSent_.set(bytes[kBatteryValueByte]);
    const auto due = now() + faults_.replyDelay + fault.replyTime;
    const auto lastByteLate = std::max(faults_.lastByteDelay, fault.lastByteLate);
    // onHostByte() measures the parameter timeout from here. A one-byte reply takes no extra
    // delay. If a six-byte reply is due in 20 ms with its last byte 50 ms late, five bytes go at
    // 20 ms and the sixth at 70 ms.
    lastReplyDue_ = std::max(lastReplyDue_, bytes.size() > 1 ? due + lastByteLate : due);
    if (lastByteLate > platform::Clock::duration::zero() && bytes.size() > 1) {
        replyAt(due, bytes.first(bytes.size() - 1));
        replyAt(due + lastByteLate, bytes.last(1));
        return;
    }
    replyAt(due, bytes);
}

void LoggerEmulator::replyAt(platform::Clock::time_point due, std::span<const std::uint8_t> bytes)
{
    // A reply due now still queues behind earlier ones, because replies must leave in the order
    // they were made; the release likewise tests only the front of the queue.
    if (due > now() || !delayed_.empty()) {
        delayed_.push_back({due, Bytes(bytes.begin(), bytes.end())});
        releaseDelayedReplies();
        return;
    }
    link_->send(bytes.data(), bytes.size());
}

void LoggerEmulator::releaseDelayedReplies()
{
    if (!link_)
        return;
    const auto t = now();
    while (!delayed_.empty() && delayed_.front().due <= t) {
        // A reply falls due whether or not the host looks at the port then.
        link_->sendSentAt(delayed_.front().due, delayed_.front().bytes.data(), delayed_.front().bytes.size());
        delayed_.pop_front();
    }
    // Noise entries are in no order of time, so each is tested on its own. After an erase the
    // index stays, as the next entry has moved into its place.
    for (std::size_t i = 0; i < noise_.size();) {
        if (noise_[i].due > t) {
            ++i;
            continue;
        }
        const DelayedReply due = std::move(noise_[i]);
        noise_.erase(noise_.begin() + std::ptrdiff_t(i));
        for (const std::uint8_t byte : due.bytes)
            batteryValuesSent_.set(byte);
        link_->send(due.bytes.data(), due.bytes.size());
    }
}

// Sends what the line allows now and returns, to be called again on the next poll or line change.
// Reaching the download speed marks the stream as started even while DTR holds it back.
void LoggerEmulator::fillStream()
{
    if (!link_ || !stream_ || stream_->finished || link_->baudRate() != protocol::kDownloadBaud)
        return;
    stream_->started = true;
    if (streamHeldBack())
        return;
    // Stops once enough bytes are waiting for the host, so a long stream is not queued whole;
    // later polls top it up.
    while (stream_->next <= stream_->stop && link_->pendingToHost() < kStreamWatermarkBytes) {
        if (pastTheMemorysEnd(stream_->next)) {
            // Moving next beyond stop ends the stream below as if the remaining sectors had been
            // sent.
            stream_->next = stream_->stop + 1;
            break;
        }
        // This return and the next leave the stream unfinished, so no end time is noted and the
        // host's bytes stay ignored until it changes the line speed.
        if (faults_.stopStreamingAfterSectors && stream_->sent >= *faults_.stopStreamingAfterSectors)
            return;
        if (stream_->stopAfterSectors && stream_->sent >= *stream_->stopAfterSectors)
            return;
        if (auto& stray = faults_.strayStreamByte; stray && stray->beforeSector == stream_->sent) {
            link_->send(&stray->value, 1);
            stray.reset();
        }
        if (auto& stray = stream_->stray; stray && stray->beforeSector == stream_->sent) {
            link_->send(&stray->value, 1);
            stray.reset();
        }
        sendStreamSector(sectorAt(stream_->next));
        ++stream_->next;
        ++stream_->sent;
    }
    if (stream_->next > stream_->stop) {
        stream_->finished = true;
        const auto sentAt = now();
        // The lock guards the list against a streamTimes() call on another thread. back() is this
        // stream's entry, pushed by startStream().
        std::lock_guard lock(streamTimesMutex_);
        streamTimes_.back().allSent = sentAt;
    }
}

void LoggerEmulator::sendStreamSector(const RecordingMemory::Sector& sector)
{
    const auto& slip = stream_->slip;
    // A loss and a gain may fall in different sectors or in one, whose length then stays the same.
    // Lost at 10 and gained at 20: bytes 11 to 19 arrive one place early, and from 20 on the
    // sector is back in step.
    const bool loses = slip && slip->lostIn == stream_->sent && slip->lostAt < sector.size();
    const bool gains = slip && slip->gainedIn == stream_->sent && slip->gainedAt < sector.size();
    if (!loses && !gains) {
        link_->send(sector.data(), sector.size());
        return;
    }
    Bytes bytes;
    for (std::size_t at = 0; at < sector.size(); ++at) {
        if (gains && at == slip->gainedAt)
            bytes.push_back(slip->value);
        if (!(loses && at == slip->lostAt))
            bytes.push_back(sector[at]);
    }
    link_->send(bytes.data(), bytes.size());
}

// --- commands ---------------------------------------------------------------------------

void LoggerEmulator::onConnect(std::span<const std::uint8_t>)
{
    if (!state_.activelyRecording) {
        state_.sessionOpen = true;
        const std::uint8_t ready = protocol::kReplyReady;
        reply({&ready, 1});
        return;
    }
    // A logger that is recording gives its serial digits instead of opening a session, so
    // dispatch() goes on refusing the commands that need one.
    state_.sessionOpen = false;
    const auto digits = identity_.serialDigitBytes();
    std::array<std::uint8_t, 1 + protocol::kRecordingRecordBytes> record{};
    record[0] = protocol::kReplyRecording;
    // Record bytes 0, 2, 3, 4, 5 carry digits 0, 2, 3, 4, 1; byte 1 and 6-12 are unused.
    record[1 + 0] = digits[0];
    record[1 + 2] = digits[2];
    record[1 + 3] = digits[3];
    record[1 + 4] = digits[4];
    record[1 + 5] = digits[1];
    reply(record);
}

void LoggerEmulator::onDisconnect(std::span<const std::uint8_t>)
{
    state_.sessionOpen = false;
}

void LoggerEmulator::onWriteSerial(std::span<const std::uint8_t> p)
{
    std::array<std::uint8_t, 5> bytes;
    std::copy_n(p.begin(), bytes.size(), bytes.begin());
    // Only kept aside: identity_ and the serial number replies stay as they were.
    state_.serialWriteBack = bytes;
}

void LoggerEmulator::onDeviceTime(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::kDeviceTimeReplyBytes> r{};
    // The two values go out separately; their sum modulo the clock period is the time that
    // clockReading() gives.
    putLE(&r[0], state_.clockSetValue, 4);
    putLE(&r[4], deviceSeconds(), 4);
    reply(r);
}

void LoggerEmulator::onCompatibility(std::span<const std::uint8_t>)
{
    const int fw = identity_.firmwareVersion;
    const std::uint8_t r[] = {std::uint8_t(fw), std::uint8_t(identity_.deviceCode),
                              std::uint8_t(fw >> 8)};
    const bool withHighByte =
        std::ranges::find(kCompatibilityHighByteCodes, identity_.deviceCode) !=
        std::end(kCompatibilityHighByteCodes);
    // Firmware 300 is 0x012C: listed device codes send 44, the code and 1, while the others stop
    // after the code.
    reply({r, withHighByte ? 3u : 2u});
}

void LoggerEmulator::onBattery(std::span<const std::uint8_t>)
{
    int reading = state_.battery;
    const int jitter = state_.batteryJitter;
    if (state_.batteryDisconnected && jitter > 0) {
        // A step of jitter + 1 is prime to the 2 jitter + 1 values: each of them comes once in
        // as many readings.
        const int span = 2 * jitter + 1;
        // With a jitter of 2 the step is 3 and the span 5, so successive readings differ from the
        // battery value by +1, -1, +2, 0 and -2, then repeat.
        reading += int(std::uint64_t(++batteryReads_) * std::uint64_t(jitter + 1) % std::uint64_t(span)) - jitter;
    } else if (jitter > 0) {
        const int span = 2 * jitter + 1;
        reading += int(SplitMix::mix(++batteryReads_) % std::uint64_t(span)) - jitter;
    }
    std::uint8_t r[2] = {};
    // Clamped after the jitter, so a value near either end cannot wrap round in the byte.
    r[kBatteryValueByte] = std::uint8_t(std::clamp(reading, 0, 255));
    reply(r);
}

void LoggerEmulator::onSerialNumber(std::span<const std::uint8_t>)
{
    const auto d = identity_.serialDigitBytes();
    // Digits 0, 2, 3, 4, an unused byte, then digit 1 (left out by the short-serial model).
    const std::uint8_t r[] = {d[0], d[2], d[3], d[4], 0, d[1]};
    reply({r, identity_.deviceCode == kShortSerialDeviceCode ? 5u : 6u});
}

void LoggerEmulator::onAccelerations(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::kAccelerationsReplyBytes> r{};
    r[0] = protocol::kAccelerationsMarker;
    const auto axes = state_.currentAcceleration.value_or(restingAcceleration());
    std::copy(axes.begin(), axes.end(), r.begin() + 1);
    reply(r);
}

std::array<std::uint8_t, 3> LoggerEmulator::restingAcceleration() const
{
    // 8-bit codes whatever the resolution; 0xFF is the reply's marker and never an axis.
    const double range = recordingParameters().rangeG();
    const std::array<double, 3> g = gravityOf(Posture::LyingBack);
    std::array<std::uint8_t, 3> codes;
    // At a range of 8 g, 0 g gives 128 and 1 g gives 144.
    for (std::size_t a = 0; a < 3; ++a)
        codes[a] = std::uint8_t(std::clamp<long>(std::lround((g[a] + range) / (2 * range) * 256), 0, 254));
    return codes;
}

void LoggerEmulator::onSetTime(std::span<const std::uint8_t>)
{
    const std::uint8_t ack = kSetTimeAck;
    reply({&ack, 1});
    expect(protocol::kSetDeviceTimeParamBytes, &LoggerEmulator::onSetTimeValue);
}

void LoggerEmulator::onSetTimeValue(std::span<const std::uint8_t> p)
{
    ++clockSets_;
    state_.clockSetValue = getLE(p, 4);
    // The count starts again from zero at this moment. The set value, the count and the anchor
    // have to change together, or the time read back would jump.
    state_.secondsSinceClockSet = 0;
    clockAnchor_ = now();
}

std::array<std::uint8_t, LoggerEmulator::kLastSectorOffsetBytes> LoggerEmulator::lastSectorOffsets(
    const StoredRecording& rec)
{
    std::array<std::uint8_t, kLastSectorOffsetBytes> r{};
    putLE(&r[0], rec.timeBaseSeconds, 4);
    putLE(&r[4], rec.spec.startOffsetSeconds, 4);
    putLE(&r[8], rec.spec.startOffsetSeconds + rec.memory->durationSeconds(), 4);
    return r;
}

void LoggerEmulator::onLastSector(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::kLastSectorReplyBytes> r;
    r.fill(protocol::kErased);
    // Nothing in these bytes is read but whether they are all erased: they are while the memory
    // holds no recording, unless the logger goes on telling the one a set-up left behind.
    if (state_.recording)
        lastSectorKept_ = lastSectorOffsets(*state_.recording);
    else if (variant_.setUpClearsLastSector)
        lastSectorKept_.reset();
    // A read with a recording loaded also stores its offsets, so after eraseMemory() they are
    // still told where setUpClearsLastSector is false.
    if (lastSectorKept_)
        std::copy(lastSectorKept_->begin(), lastSectorKept_->end(), r.begin());
    std::copy(state_.startBlock.begin(), state_.startBlock.end(), r.begin() + kLastSectorStartBlock);
    r[kLastSectorFlagOffset] = state_.lastSectorFlag ? 1 : 0;
    r[kLastSectorDownloadedOffset] = state_.downloadedMark ? kDownloadedMark : protocol::kErased;
    reply(r);
}

void LoggerEmulator::onParameters(std::span<const std::uint8_t>) { reply(state_.parameters); }

void LoggerEmulator::onFileCode(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::kFileCodeBytes> r;
    r.fill(protocol::kErased);
    if (state_.fileCode)
        r = *state_.fileCode;
    reply(r);
}

void LoggerEmulator::onStopSector(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::kStopSectorReplyBytes> r;
    r.fill(protocol::kErased);
    if (state_.recording && state_.recording->spec.badStop && state_.recording->spec.badStopLowByteZero)
        r[2] = 0;
    else if (state_.recording && !state_.recording->spec.badStop)
        putLE(r.data(), faults_.reportedStopSector.value_or(state_.recording->memory->stopSector()), 3);
    reply(r);
}

void LoggerEmulator::onRecordingInfo(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::kRecordingInfoReplyBytes> r{};
    if (!state_.recording) {
        // Without a recording, bytes 10 to 28 read as erased, while the bytes around them, the
        // flag at 2 among them, stay zero.
        std::fill(r.begin() + kInfoStartOffset, r.begin() + kInfoWatchdog + 1, protocol::kErased);
        reply(r);
        return;
    }
    const StoredRecording& rec = *state_.recording;
    const RecordingMemory& mem = *rec.memory;
    r[kInfoFlagOffset] = kInfoFlagSet;
    putLE(&r[kInfoStartOffset], rec.spec.startOffsetSeconds, 4);
    putLE(&r[kInfoTimeBase], rec.timeBaseSeconds, 4);
    if (rec.spec.badStop) {
        // No stop time and no flash count: the host recovers both from the last sector.
        std::fill_n(&r[kInfoLedFlashes], 3, protocol::kErased);
        r[kInfoStopByte] = kBadStopReason;
    } else {
        putLE(&r[kInfoStopOffset], rec.spec.startOffsetSeconds + mem.durationSeconds(), 4);
        const std::uint32_t flashes = mem.ledFlashCount();
        // High byte first, unlike the offset and time base above: 70000 flashes go out as 01 11 70
        // in hexadecimal.
        r[kInfoLedFlashes] = std::uint8_t(flashes >> 16);
        r[kInfoLedFlashes + 1] = std::uint8_t(flashes >> 8);
        r[kInfoLedFlashes + 2] = std::uint8_t(flashes);
        r[kInfoStopByte] = std::uint8_t(rec.spec.stopReason | (rec.spec.accelStuck ? kAccelStuckBit : 0));
    }
    r[kInfoWatchdog] = rec.spec.watchdogCount;
    reply(r);
}

void LoggerEmulator::onMagOffsets(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::kMagOffsetsReplyBytes> r{};
    for (std::size_t a = 0; a < 3; ++a)
        putLE(&r[2 * a], state_.magOffsets[a], 2);
    reply(r);
}

void LoggerEmulator::onEeprom(std::span<const std::uint8_t>) { reply(state_.setupHistory.area()); }

void LoggerEmulator::onBadStopSector(std::span<const std::uint8_t>)
{
    // The logger reports the sector after the last one it wrote.
    std::array<std::uint8_t, protocol::kBadStopSectorReplyBytes> r;
    r.fill(protocol::kErased);
    if (state_.recording)
        putLE(r.data(), faults_.reportedStopSector.value_or(state_.recording->memory->stopSector()) + 1, 3);
    reply(r);
}

void LoggerEmulator::onSectorDirect(std::span<const std::uint8_t> p)
{
    // The sector number comes high byte first here but low byte first in a stream request: 00 01
    // 02 is sector 258, not 131328. Past the memory's end there may be no reply, depending on the
    // variant.
    const std::uint32_t sector = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    if (!pastTheMemorysEnd(sector))
        reply(sectorAt(sector));
}

LoggerEmulator::CommandRow LoggerEmulator::directSectorRead()
{
    return {protocol::kReadSectorDirect, protocol::kReadSectorDirectParamBytes, &LoggerEmulator::onSectorDirect, false};
}

void LoggerEmulator::onStreamSectors(std::span<const std::uint8_t> p)
{
    // Nothing is sent yet: the sectors go out once the host has switched to the download
    // speed and raised DTR.
    startStream(getLE(p.first(3), 3), getLE(p.subspan(3), 3));
}

std::vector<LoggerEmulator::StreamTimes> LoggerEmulator::streamTimes() const
{
    // Returns a copy made under the lock, so the caller holds nothing that a running stream goes
    // on changing.
    std::lock_guard lock(streamTimesMutex_);
    return streamTimes_;
}

void LoggerEmulator::startStream(std::uint32_t first, std::uint32_t last)
{
    stream_ = Stream{first, last};
    ++streamsStarted_;
    const auto requestedAt = now();
    {
        std::lock_guard lock(streamTimesMutex_);
        streamTimes_.push_back({requestedAt, std::nullopt});
    }
    // Both ends belong to the range, so equal numbers mean one sector. A first sector past the
    // last finishes the stream at once: nothing is sent, and its entry in streamTimes_ gets no end
    // time.
    stream_->finished = stream_->next > stream_->stop;
    // The faults of the reads are the host's: a stream no one asked for takes none of them.
    if (!requestGarbledIntoBeing_)
        takeStreamFaults();
    fillStream();
}

void LoggerEmulator::takeStreamFaults()
{
    // A stream takes at most one entry from each queue. Where both bring a slip, the one from
    // streamFaults wins; an entry without a slip leaves the first in place.
    if (!faults_.streamSlips.empty()) {
        stream_->slip = faults_.streamSlips.front();
        faults_.streamSlips.pop_front();
    }
    if (!faults_.streamFaults.empty()) {
        const LoggerFaults::StreamFaults& these = faults_.streamFaults.front();
        if (these.slip)
            stream_->slip = these.slip;
        stream_->stray = these.stray;
        stream_->stopAfterSectors = these.stopAfterSectors;
        faults_.streamFaults.pop_front();
    }
}

bool LoggerEmulator::pastTheMemorysEnd(std::uint32_t n) const
{
    return variant_.memorySectors && variant_.pastTheEnd == LoggerVariant::PastTheEnd::NothingSent
        && n >= *variant_.memorySectors;
}

RecordingMemory::Sector LoggerEmulator::sectorAt(std::uint32_t n) const
{
    // With 1000 sectors, number 1005 reads sector 5; a size of 0 is not divided by. The search
    // then goes from the loaded recording to the older one, so sectors beyond a new, shorter
    // recording can still show old data. What neither holds is asked of the loaded recording, or
    // is erased if none is loaded.
    if (variant_.memorySectors && *variant_.memorySectors > 0)
        n %= *variant_.memorySectors;
    const RecordingMemory* mem = memory();
    if (mem && n < mem->sectorCount())
        return mem->sector(n);
    if (variant_.olderRecording && n < variant_.olderRecording->sectorCount())
        return variant_.olderRecording->sector(n);
    RecordingMemory::Sector sector;
    if (mem)
        sector = mem->sector(n);
    else
        sector.fill(protocol::kErased);
    return sector;
}

bool LoggerEmulator::streamHeldBack() const
{
    return !link_->dtr();
}

void LoggerEmulator::onWriteFileCode(std::span<const std::uint8_t> p)
{
    std::array<std::uint8_t, protocol::kFileCodeBytes> code;
    std::copy_n(p.begin(), code.size(), code.begin());
    state_.fileCode = code;
    reply(code);
}

void LoggerEmulator::onWriteStartBlock(std::span<const std::uint8_t> p)
{
    std::array<std::uint8_t, protocol::kStartBlockBytes> block;
    std::copy_n(p.begin(), block.size(), block.begin());
    // A commit byte that comes next puts the block into force. The garbled echo alters the local
    // copy after this point, so the block held here stays as it was sent.
    pendingStartBlock_ = block;
    if (variant_.startShownOnceWritten)
        state_.startBlock = block;
    addSetUpHistoryEntry(LoggerVariant::HistoryEntryAt::StartBlockWrite);
    if (faults_.startBlockEchoGarbled)
        block[0] ^= kGarbledEchoBits;
    reply(block);
}

// Runs when the commit byte follows a start block, with state_.startBlock already replaced. Where
// memory is not erased, the recording whose stop sector lies further on is kept as the older one,
// and on a tie the later recording.
void LoggerEmulator::commitProgramming()
{
    // A new set-up starts a new recording and counts as a new entry of the history. The memory
    // is emptied, or left to the next recording to write over.
    if (variant_.setUpErasesMemory)
        variant_.olderRecording.reset();
    else if (state_.recording
             && (!variant_.olderRecording
                 || state_.recording->memory->stopSector() >= variant_.olderRecording->stopSector()))
        variant_.olderRecording = state_.recording->memory;
    // Has to come before the recording is reset, since the offsets are worked out from it.
    if (!variant_.setUpClearsLastSector && state_.recording)
        lastSectorKept_ = lastSectorOffsets(*state_.recording);
    state_.recording.reset();
    state_.downloadedMark = false;
    if (variant_.setUpCount == LoggerVariant::SetUpCount::AtCommit) {
        ++state_.setupNumber;
        ParameterBlock::setSetupNumber(state_.parameters, state_.setupNumber);
    }
    addSetUpHistoryEntry(LoggerVariant::HistoryEntryAt::Commit);
    lastSetUpAt_ = now();
}

bool LoggerEmulator::commitShowsNothing(const std::array<std::uint8_t, protocol::kStartBlockBytes>& sent) const
{
    // The first seven bytes are the start mode, the start offset and the length. The commit counts
    // as showing nothing if it leaves the set-up number alone, clears no last-sector offsets, and
    // the start block is already shown or agrees in these bytes.
    constexpr std::size_t kStartHeldBytes = 7;
    const bool offsetsTold = state_.recording.has_value() || lastSectorKept_.has_value();
    const bool startHeld = std::equal(sent.begin(), sent.begin() + kStartHeldBytes, state_.startBlock.begin());
    return variant_.setUpCount != LoggerVariant::SetUpCount::AtCommit
        && !(variant_.setUpClearsLastSector && offsetsTold) && (variant_.startShownOnceWritten || startHeld);
}

void LoggerEmulator::addSetUpHistoryEntry(LoggerVariant::HistoryEntryAt at)
{
    // Called at three points of a set-up, of which the variant picks one, so a set-up gone through
    // once adds at most one entry.
    if (!variant_.setUpAddsHistoryEntry || variant_.historyEntryAt != at)
        return;
    const RecordingParameters params = recordingParameters();
    state_.setupHistory.add(
        {0, std::uint32_t((std::uint64_t(state_.clockSetValue) + deviceSeconds()) % protocol::kClockPeriodSeconds),
         std::uint16_t(state_.battery / kBatteryUnitsPerVolt * 1000 / kMillivoltsPerValueUnit), params.rateHz,
         params.bits, params.rangeCode});
}

// The first tag byte comes in as an ordinary command, so a tag needs an open session;
// continueTag() takes the rest.
void LoggerEmulator::onTagStart(std::span<const std::uint8_t>) { tagMatched_ = 1; }

void LoggerEmulator::onSetParameters(std::span<const std::uint8_t> p)
{
    if (faults_.parameterWritesIgnored)
        return;
    // The set-up number belongs to the logger: it counts set-ups its own way, whatever the host
    // sends, or keeps what was written.
    ParameterBlock::Bytes block;
    std::copy_n(p.begin(), block.size(), block.begin());
    // AtCommit puts the logger's present number over the host's, AtBlockWrite counts up first, and
    // Never stores the host's number as sent.
    switch (variant_.setUpCount) {
    case LoggerVariant::SetUpCount::AtCommit:
        ParameterBlock::setSetupNumber(block, state_.setupNumber);
        break;
    case LoggerVariant::SetUpCount::AtBlockWrite:
        ParameterBlock::setSetupNumber(block, ++state_.setupNumber);
        break;
    case LoggerVariant::SetUpCount::Never:
        break;
    }
    state_.parameters = block;
    // Comes after the block is stored, because the entry is read from state_.parameters.
    addSetUpHistoryEntry(LoggerVariant::HistoryEntryAt::BlockWrite);
}

// The mark lasts until a set-up is committed or another recording is loaded.
void LoggerEmulator::onSetDownloaded(std::span<const std::uint8_t>) { state_.downloadedMark = true; }

}  // namespace kiv::emulator
