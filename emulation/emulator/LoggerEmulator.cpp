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

constexpr char DescriptionRest[] = "_motiKIV";
constexpr std::uint8_t SetTimeAck = protocol::SetDeviceTime;
constexpr std::uint8_t DownloadedMark = protocol::TagSetDownloaded;
constexpr std::uint8_t InfoFlagSet = 1;
constexpr std::uint8_t BadStopReason = 0xFF;
constexpr std::uint8_t AccelStuckBit = 0x10;
constexpr std::uint32_t OldFirmwareRunCount = 218;
constexpr int CompatibilityHighByteCodes[] = {6, 12, 13, 15, 16, 17, 18};
constexpr int ShortSerialDeviceCode = 41;
constexpr std::uint8_t GarbledEchoBits = 0x01;
constexpr std::uint32_t ClockSetAgoSeconds = 3600;
constexpr std::uint32_t RecordingEndedAgoSeconds = 60;
constexpr std::uint16_t MillivoltsPerValueUnit = 5;
constexpr double BatteryUnitsPerVolt = 46.3;

// Offsets in the "o" (last sector) reply.
constexpr std::size_t LastSectorMetaBytes = 31;
constexpr std::size_t LastSectorStartBlock = 40;
constexpr std::size_t LastSectorFlagOffset = 52;
constexpr std::size_t LastSectorDownloadedOffset = 63;

// Offsets in the "x" (recording information) reply.
constexpr std::size_t InfoFlagOffset = 2;
constexpr std::size_t InfoStartOffset = 10;
constexpr std::size_t InfoTimeBase = 14;
constexpr std::size_t InfoStopOffset = 18;
constexpr std::size_t InfoLedFlashes = 22;
constexpr std::size_t InfoStopByte = 26;
constexpr std::size_t InfoWatchdog = 28;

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
    return std::uint32_t(since.count() % protocol::ClockPeriodSeconds);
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
    const std::uint32_t nowSeconds = secondsSince2004Now();
    state_.clockSetValue =
        (nowSeconds + protocol::ClockPeriodSeconds - ClockSetAgoSeconds) % protocol::ClockPeriodSeconds;
    state_.secondsSinceClockSet = ClockSetAgoSeconds;
    // A fresh logger waits for an immediate start of a week's recording.
    const std::uint32_t weekBlocks = 7u * 86400u * traits_.defaults.rateHz / protocol::SamplesPerLedFlash;
    state_.startBlock = {1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    putLE(&state_.startBlock[4], weekBlocks, 3);
    state_.setupHistory.add({0, state_.clockSetValue,
                             std::uint16_t(state_.battery / BatteryUnitsPerVolt * 1000 / MillivoltsPerValueUnit),
                             traits_.defaults.rateHz, traits_.defaults.bits, traits_.defaults.rangeCode});
}

std::string LoggerEmulator::eepromDescription() const
{
    return std::string(traits_.descriptionCode) + DescriptionRest;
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
    f.payloadBytes = tenBit ? 248 : 252;
    f.bytesPerSample = tenBit ? 4 : 3;
    f.runCountPlusOne = identity_.firmwareVersion < int(OldFirmwareRunCount);
    return f;
}

SectorFormat LoggerEmulator::sectorFormat(const RecordingParameters& params) const
{
    return commonSectorFormat(params);
}

const RecordingMemory& LoggerEmulator::loadRecording(const RecordingSpec& spec)
{
    const RecordingParameters params = recordingParameters();
    const SectorFormat format = sectorFormat(params);
    SignalFormat signalFormat;
    signalFormat.rateHz = sampleRate(params);
    signalFormat.bits = params.bits;
    signalFormat.rangeG = params.rangeG();
    signalFormat.magnetometer = format.interleavedMagnetometer;
    signalFormat.coarseMagnetometer = format.interleavedMagnetometer && format.bytesPerSample == 3;
    auto memory = std::make_shared<const RecordingMemory>(
        GeneratedSignal(spec.script, spec.seed, signalFormat), format);
    // The clock was set before the recording, which ended a minute before now: the device's
    // time of day stays, the time of the last set moves back.
    const std::uint32_t elapsed = spec.startOffsetSeconds + memory->durationSeconds() + RecordingEndedAgoSeconds;
    const std::uint64_t deviceNow = std::uint64_t(state_.clockSetValue) + deviceSeconds();
    state_.clockSetValue = std::uint32_t((deviceNow + protocol::ClockPeriodSeconds -
                                          elapsed % protocol::ClockPeriodSeconds) %
                                         protocol::ClockPeriodSeconds);
    state_.secondsSinceClockSet = elapsed;
    if (link_)
        clockAnchor_ = link_->now();
    else
        clockAnchor_.reset();  // counting starts when the logger is plugged in
    state_.recording = StoredRecording{memory, spec, state_.clockSetValue};
    state_.downloadedMark = false;
    state_.startBlock = {spec.startMode, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    putLE(&state_.startBlock[1], spec.startOffsetSeconds, 3);
    putLE(&state_.startBlock[4], memory->ledFlashCount(), 3);
    return *memory;
}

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
    }
}

platform::Clock::time_point LoggerEmulator::now() const
{
    return link_ ? link_->now() : platform::now();
}

std::uint32_t LoggerEmulator::deviceSeconds() const
{
    if (!link_ || !clockAnchor_)
        return state_.secondsSinceClockSet;
    const auto counted = std::max(link_->now() - *clockAnchor_, platform::Clock::duration::zero());
    return state_.secondsSinceClockSet +
           std::uint32_t(std::chrono::duration_cast<std::chrono::seconds>(counted).count());
}

void LoggerEmulator::onHostByte(std::uint8_t byte)
{
    releaseDelayedReplies();
    if (faults_.silent || !link_)
        return;
    if (stream_ && !stream_->finished) {
        if (stream_->started)
            return;  // busy sending sectors
        stream_.reset();  // the host gave up before switching speed
    }
    // At any other speed the logger's UART sees only garbage.
    if (link_->baudRate() != protocol::CommandBaud)
        return;
    const auto t = now();
    const bool stale = t - lastByteAt_ > ParameterTimeout;
    lastByteAt_ = t;
    if (expectation_ && stale)
        expectation_.reset();
    if (expectation_) {
        expectation_->bytes.push_back(byte);
        if (expectation_->bytes.size() == expectation_->count) {
            Expectation done = std::move(*expectation_);
            expectation_.reset();
            (this->*done.handler)(done.bytes);
        }
        return;
    }
    if (pendingStartBlock_) {
        const auto block = *pendingStartBlock_;
        pendingStartBlock_.reset();
        if (byte == protocol::CommitProgramming) {
            state_.startBlock = block;
            commitProgramming();
            return;
        }
    }
    if (tagMatched_ > 0 && continueTag(byte))
        return;
    dispatch(byte);
}

void LoggerEmulator::onLineChange()
{
    releaseDelayedReplies();
    if (!link_ || !stream_ || stream_->finished)
        return;
    if (stream_->started && link_->baudRate() != protocol::DownloadBaud) {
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
    const CommandRow common[] = {
        {Connect, 0, &LoggerEmulator::onConnect, true},
        {Disconnect, 0, &LoggerEmulator::onDisconnect, true},
        {WriteSerial, WriteSerialParamBytes, &LoggerEmulator::onWriteSerial, true},
        {ReadDeviceTime, 0, &LoggerEmulator::onDeviceTime, false},
        {ReadCompatibility, 0, &LoggerEmulator::onCompatibility, false},
        {ReadBattery, 0, &LoggerEmulator::onBattery, false},
        {ReadSerialNumber, 0, &LoggerEmulator::onSerialNumber, false},
        {ReadAccelerations, 0, &LoggerEmulator::onAccelerations, false},
        {SetDeviceTime, 0, &LoggerEmulator::onSetTime, false},
        {ReadLastSector, 0, &LoggerEmulator::onLastSector, false},
        {ReadParameters, 0, &LoggerEmulator::onParameters, false},
        {ReadFileCode, 0, &LoggerEmulator::onFileCode, false},
        {ReadStopSector, 0, &LoggerEmulator::onStopSector, false},
        {ReadRecordingInfo, 0, &LoggerEmulator::onRecordingInfo, false},
        {ReadEeprom, 0, &LoggerEmulator::onEeprom, false},
        {ReadStopSectorBadStop, 0, &LoggerEmulator::onBadStopSector, false},
        {StreamSectors, StreamSectorsParamBytes, &LoggerEmulator::onStreamSectors, false},
        {WriteFileCode, FileCodeBytes, &LoggerEmulator::onWriteFileCode, false},
        {WriteStartBlock, StartBlockBytes, &LoggerEmulator::onWriteStartBlock, false},
        {std::uint8_t(Tag[0]), 0, &LoggerEmulator::onTagStart, false},
    };
    for (const CommandRow& row : common)
        commands_[row.byte] = row;
    for (const CommandRow& row : familyCommands())
        commands_[row.byte] = row;
}

void LoggerEmulator::dispatch(std::uint8_t byte)
{
    if (!commands_[protocol::Connect])
        buildCommandTable();
    if (faults_.silentFromCommand == byte)
        faults_.silent = true;
    if (faults_.silent)
        return;
    const std::optional<CommandRow>& row = commands_[byte];
    if (!row)
        return;
    if (!row->outsideSession && (!state_.sessionOpen || state_.activelyRecording))
        return;
    if (row->paramBytes > 0)
        expect(row->paramBytes, row->handler);
    else
        (this->*row->handler)({});
}

bool LoggerEmulator::continueTag(std::uint8_t byte)
{
    if (tagMatched_ < protocol::TagBytes) {
        if (byte == std::uint8_t(protocol::Tag[tagMatched_])) {
            ++tagMatched_;
            return true;
        }
        tagMatched_ = 0;
        return false;
    }
    tagMatched_ = 0;
    if (byte == protocol::TagSetParameters) {
        expect(ParameterBlock::Size, &LoggerEmulator::onSetParameters);
        return true;
    }
    if (byte == protocol::TagSetDownloaded) {
        onSetDownloaded({});
        return true;
    }
    return false;
}

void LoggerEmulator::expect(std::size_t count, Handler handler)
{
    expectation_ = Expectation{count, handler, {}};
}

void LoggerEmulator::reply(std::span<const std::uint8_t> bytes)
{
    if (!link_)
        return;
    const auto due = now() + faults_.replyDelay;
    if (faults_.lastByteDelay > platform::Clock::duration::zero() && bytes.size() > 1) {
        replyAt(due, bytes.first(bytes.size() - 1));
        replyAt(due + faults_.lastByteDelay, bytes.last(1));
        return;
    }
    replyAt(due, bytes);
}

void LoggerEmulator::replyAt(platform::Clock::time_point due, std::span<const std::uint8_t> bytes)
{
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
        link_->send(delayed_.front().bytes.data(), delayed_.front().bytes.size());
        delayed_.pop_front();
    }
}

void LoggerEmulator::fillStream()
{
    if (!link_ || !stream_ || stream_->finished || link_->baudRate() != protocol::DownloadBaud)
        return;
    stream_->started = true;
    if (streamHeldBack())
        return;
    while (stream_->next <= stream_->stop && link_->pendingToHost() < StreamWatermarkBytes) {
        if (faults_.stopStreamingAfterSectors && stream_->sent >= *faults_.stopStreamingAfterSectors)
            return;
        const RecordingMemory::Sector sector = sectorAt(stream_->next);
        link_->send(sector.data(), sector.size());
        ++stream_->next;
        ++stream_->sent;
    }
    if (stream_->next > stream_->stop)
        stream_->finished = true;
}

// --- commands ---------------------------------------------------------------------------

void LoggerEmulator::onConnect(std::span<const std::uint8_t>)
{
    if (!state_.activelyRecording) {
        state_.sessionOpen = true;
        const std::uint8_t ready = protocol::ReplyReady;
        reply({&ready, 1});
        return;
    }
    state_.sessionOpen = false;
    const auto digits = identity_.serialDigitBytes();
    std::array<std::uint8_t, 1 + protocol::RecordingRecordBytes> record{};
    record[0] = protocol::ReplyRecording;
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
    state_.serialWriteBack = bytes;
}

void LoggerEmulator::onDeviceTime(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::DeviceTimeReplyBytes> r{};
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
        std::ranges::find(CompatibilityHighByteCodes, identity_.deviceCode) !=
        std::end(CompatibilityHighByteCodes);
    reply({r, withHighByte ? 3u : 2u});
}

void LoggerEmulator::onBattery(std::span<const std::uint8_t>)
{
    int reading = state_.battery;
    if (state_.batteryJitter > 0) {
        const int span = 2 * state_.batteryJitter + 1;
        reading += int(SplitMix::mix(++batteryReads_) % std::uint64_t(span)) - state_.batteryJitter;
    }
    const std::uint8_t r[] = {0, std::uint8_t(std::clamp(reading, 0, 255))};
    reply(r);
}

void LoggerEmulator::onSerialNumber(std::span<const std::uint8_t>)
{
    const auto d = identity_.serialDigitBytes();
    // Digits 0, 2, 3, 4, an unused byte, then digit 1 (left out by the short-serial model).
    const std::uint8_t r[] = {d[0], d[2], d[3], d[4], 0, d[1]};
    reply({r, identity_.deviceCode == ShortSerialDeviceCode ? 5u : 6u});
}

void LoggerEmulator::onAccelerations(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::AccelerationsReplyBytes> r{};
    r[0] = protocol::AccelerationsMarker;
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
    for (std::size_t a = 0; a < 3; ++a)
        codes[a] = std::uint8_t(std::clamp<long>(std::lround((g[a] + range) / (2 * range) * 256), 0, 254));
    return codes;
}

void LoggerEmulator::onSetTime(std::span<const std::uint8_t>)
{
    const std::uint8_t ack = SetTimeAck;
    reply({&ack, 1});
    expect(protocol::SetDeviceTimeParamBytes, &LoggerEmulator::onSetTimeValue);
}

void LoggerEmulator::onSetTimeValue(std::span<const std::uint8_t> p)
{
    state_.clockSetValue = getLE(p, 4);
    state_.secondsSinceClockSet = 0;
    clockAnchor_ = now();
}

void LoggerEmulator::onLastSector(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::LastSectorReplyBytes> r;
    r.fill(protocol::Erased);
    if (state_.recording) {
        // Nothing in these bytes is read but whether they are all erased: they are while
        // the memory holds no recording.
        const StoredRecording& rec = *state_.recording;
        std::fill_n(r.begin(), LastSectorMetaBytes, 0);
        putLE(&r[0], rec.timeBaseSeconds, 4);
        putLE(&r[4], rec.spec.startOffsetSeconds, 4);
        putLE(&r[8], rec.spec.startOffsetSeconds + rec.memory->durationSeconds(), 4);
    }
    std::copy(state_.startBlock.begin(), state_.startBlock.end(), r.begin() + LastSectorStartBlock);
    r[LastSectorFlagOffset] = state_.lastSectorFlag ? 1 : 0;
    r[LastSectorDownloadedOffset] = state_.downloadedMark ? DownloadedMark : protocol::Erased;
    reply(r);
}

void LoggerEmulator::onParameters(std::span<const std::uint8_t>) { reply(state_.parameters); }

void LoggerEmulator::onFileCode(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::FileCodeBytes> r;
    r.fill(protocol::Erased);
    if (state_.fileCode)
        r = *state_.fileCode;
    reply(r);
}

void LoggerEmulator::onStopSector(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::StopSectorReplyBytes> r;
    r.fill(protocol::Erased);
    if (state_.recording && state_.recording->spec.badStop && state_.recording->spec.badStopLowByteZero)
        r[2] = 0;
    else if (state_.recording && !state_.recording->spec.badStop)
        putLE(r.data(), state_.recording->memory->stopSector(), 3);
    reply(r);
}

void LoggerEmulator::onRecordingInfo(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::RecordingInfoReplyBytes> r{};
    if (!state_.recording) {
        std::fill(r.begin() + InfoStartOffset, r.begin() + InfoWatchdog + 1, protocol::Erased);
        reply(r);
        return;
    }
    const StoredRecording& rec = *state_.recording;
    const RecordingMemory& mem = *rec.memory;
    r[InfoFlagOffset] = InfoFlagSet;
    putLE(&r[InfoStartOffset], rec.spec.startOffsetSeconds, 4);
    putLE(&r[InfoTimeBase], rec.timeBaseSeconds, 4);
    if (rec.spec.badStop) {
        // No stop time and no flash count: the host recovers both from the last sector.
        std::fill_n(&r[InfoLedFlashes], 3, protocol::Erased);
        r[InfoStopByte] = BadStopReason;
    } else {
        putLE(&r[InfoStopOffset], rec.spec.startOffsetSeconds + mem.durationSeconds(), 4);
        const std::uint32_t flashes = mem.ledFlashCount();
        r[InfoLedFlashes] = std::uint8_t(flashes >> 16);
        r[InfoLedFlashes + 1] = std::uint8_t(flashes >> 8);
        r[InfoLedFlashes + 2] = std::uint8_t(flashes);
        r[InfoStopByte] = std::uint8_t(rec.spec.stopReason | (rec.spec.accelStuck ? AccelStuckBit : 0));
    }
    r[InfoWatchdog] = rec.spec.watchdogCount;
    reply(r);
}

void LoggerEmulator::onMagOffsets(std::span<const std::uint8_t>)
{
    std::array<std::uint8_t, protocol::MagOffsetsReplyBytes> r{};
    for (std::size_t a = 0; a < 3; ++a)
        putLE(&r[2 * a], state_.magOffsets[a], 2);
    reply(r);
}

void LoggerEmulator::onEeprom(std::span<const std::uint8_t>) { reply(state_.setupHistory.area()); }

void LoggerEmulator::onBadStopSector(std::span<const std::uint8_t>)
{
    // The logger reports the sector after the last one it wrote.
    std::array<std::uint8_t, protocol::BadStopSectorReplyBytes> r;
    r.fill(protocol::Erased);
    if (state_.recording)
        putLE(r.data(), state_.recording->memory->stopSector() + 1, 3);
    reply(r);
}

void LoggerEmulator::onSectorDirect(std::span<const std::uint8_t> p)
{
    const std::uint32_t sector = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    reply(sectorAt(sector));
}

LoggerEmulator::CommandRow LoggerEmulator::directSectorRead()
{
    return {protocol::ReadSectorDirect, protocol::ReadSectorDirectParamBytes, &LoggerEmulator::onSectorDirect, false};
}

void LoggerEmulator::onStreamSectors(std::span<const std::uint8_t> p)
{
    // Nothing is sent yet: the sectors go out once the host has switched to the download
    // speed and raised DTR.
    startStream(getLE(p.first(3), 3), getLE(p.subspan(3), 3));
}

void LoggerEmulator::startStream(std::uint32_t first, std::uint32_t last)
{
    stream_ = Stream{first, last};
    stream_->finished = stream_->next > stream_->stop;
    fillStream();
}

RecordingMemory::Sector LoggerEmulator::sectorAt(std::uint32_t n) const
{
    RecordingMemory::Sector sector;
    if (const RecordingMemory* mem = memory())
        sector = mem->sector(n);
    else
        sector.fill(protocol::Erased);
    return sector;
}

bool LoggerEmulator::streamHeldBack() const
{
    return !link_->dtr();
}

void LoggerEmulator::onWriteFileCode(std::span<const std::uint8_t> p)
{
    std::array<std::uint8_t, protocol::FileCodeBytes> code;
    std::copy_n(p.begin(), code.size(), code.begin());
    state_.fileCode = code;
    reply(code);
}

void LoggerEmulator::onWriteStartBlock(std::span<const std::uint8_t> p)
{
    std::array<std::uint8_t, protocol::StartBlockBytes> block;
    std::copy_n(p.begin(), block.size(), block.begin());
    pendingStartBlock_ = block;
    if (faults_.startBlockEchoGarbled)
        block[0] ^= GarbledEchoBits;
    reply(block);
}

void LoggerEmulator::commitProgramming()
{
    // A new set-up starts from an empty memory and counts as a new entry of the history.
    state_.recording.reset();
    state_.downloadedMark = false;
    ++state_.setupNumber;
    ParameterBlock::setSetupNumber(state_.parameters, state_.setupNumber);
    const RecordingParameters params = recordingParameters();
    state_.setupHistory.add(
        {0, std::uint32_t((std::uint64_t(state_.clockSetValue) + deviceSeconds()) % protocol::ClockPeriodSeconds),
         std::uint16_t(state_.battery / BatteryUnitsPerVolt * 1000 / MillivoltsPerValueUnit),
         params.rateHz, params.bits, params.rangeCode});
}

void LoggerEmulator::onTagStart(std::span<const std::uint8_t>) { tagMatched_ = 1; }

void LoggerEmulator::onSetParameters(std::span<const std::uint8_t> p)
{
    if (faults_.parameterWritesIgnored)
        return;
    // The setup number belongs to the logger: it counts commits, whatever the host sends.
    ParameterBlock::Bytes block;
    std::copy_n(p.begin(), block.size(), block.begin());
    ParameterBlock::setSetupNumber(block, state_.setupNumber);
    state_.parameters = block;
}

void LoggerEmulator::onSetDownloaded(std::span<const std::uint8_t>) { state_.downloadedMark = true; }

}  // namespace kiv::emulator
