#pragma once
// An emulated logger behind an emulated FTDI port: answers the host's one-byte commands
// with their fixed-length replies, takes programming, and streams its memory sectors at
// the download speed once the host has asked for them and raised DTR.
//
// The family's values come from a table row (LoggerFamilyTraits); the family subclasses
// say only where their sectors put things and which commands they add.

#include <array>
#include <bitset>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "emulation/emulator/LoggerFaults.h"
#include "emulation/emulator/LoggerFamily.h"
#include "emulation/emulator/LoggerIdentity.h"
#include "emulation/emulator/LoggerState.h"
#include "emulation/emulator/LoggerVariant.h"
#include "emulation/emulator/SectorFormat.h"
#include "emulation/ftdi/EmulatedPeer.h"

namespace kiv::emulator {

class LoggerEmulator : public ftdi::emu::SerialPeer {
public:
    ~LoggerEmulator() override = default;

    // A logger of `family` with the serial number head, type, low (see LoggerIdentity).
    static std::unique_ptr<LoggerEmulator> create(LoggerFamily family, std::uint16_t serialLow = 123,
                                                  std::uint8_t serialHead = 1);

    const LoggerFamilyTraits& traits() const { return traits_; }
    const LoggerIdentity& identity() const { return identity_; }
    // FTDI EEPROM texts, for the bus: "KIV16_motiKIV" and "mK4uC01_140123".
    std::string eepromDescription() const;
    std::string eepromSerial() const;

    // Makes a new logger one whose clock reads `secondsSince2004` now rather than the PC's
    // time: its clock was set, and its one set-up made, an hour before. Called before its
    // recording is loaded, it keeps the dates of a run independent of the day it runs.
    void setFreshClock(std::uint32_t secondsSince2004);
    // Changes the firmware; recordings loaded afterwards follow its sector format.
    void setFirmwareVersion(int firmware);
    // Rewrites the parameter block as if the host had programmed `params`.
    void setRecordingParameters(const RecordingParameters& params);
    RecordingParameters recordingParameters() const;
    // Fills the memory with a recording made with the current parameters.
    const RecordingMemory& loadRecording(const RecordingSpec& spec);
    // The same with `memory`, the recording another logger alike made of `spec` (recordingOf):
    // a long recording is made once for the loggers of many roads.
    const RecordingMemory& loadRecording(const RecordingSpec& spec, std::shared_ptr<const RecordingMemory> memory);
    // The recording this logger makes of `spec` with its current parameters.
    std::shared_ptr<const RecordingMemory> recordingOf(const RecordingSpec& spec) const;
    void eraseMemory();
    // The sector layout this logger uses for a recording with `params`.
    virtual SectorFormat sectorFormat(const RecordingParameters& params) const;
    // Accelerometer samples per second it records with `params`.
    virtual std::uint8_t sampleRate(const RecordingParameters& params) const { return params.rateHz; }

    LoggerState& state() { return state_; }
    const LoggerState& state() const { return state_; }
    LoggerFaults& faults() { return faults_; }
    // How this logger behaves where its protocol leaves the choice open.
    LoggerVariant& variant() { return variant_; }
    const LoggerVariant& variant() const { return variant_; }
    // The recording's memory, or null when the memory is empty.
    const RecordingMemory* memory() const;
    // Sectors sent by the current or last stream request.
    std::uint32_t sectorsStreamed() const { return stream_ ? stream_->sent : 0; }
    // Stream requests taken since the logger was made.
    std::uint32_t streamsStarted() const { return streamsStarted_; }
    // When each of them was taken, and when its last sector went onto the line (none while it
    // is still under way, or when it stopped short). A copy: the host's thread goes on writing
    // them while another thread looks.
    struct StreamTimes {
        platform::Clock::time_point requested;
        std::optional<platform::Clock::time_point> allSent;
    };
    std::vector<StreamTimes> streamTimes() const;
    // Requests of this command byte the logger took (answered or not) since it was made.
    std::uint32_t requestsTaken(std::uint8_t command) const { return requestsTaken_[command]; }
    bool streaming() const { return stream_.has_value() && !stream_->finished; }
    // What the logger's clock reads now, in seconds since 2004 (within the clock's period); it
    // counts only while the logger is plugged in.
    std::uint32_t clockReading() const;
    bool pluggedIn() const { return link_ != nullptr; }
    // Clock values the host has written ("t" and its four bytes) since the logger was made.
    std::uint32_t clockSets() const { return clockSets_; }
    // The battery values its replies carried on the line (garbles included), and the bytes of
    // noise its line carried: what a reading of its battery may be.
    const std::bitset<256>& batteryValuesSent() const { return batteryValuesSent_; }
    // When the host last set it up for a new recording; none while it has not. Read it once the
    // host has let go of the logger.
    std::optional<platform::Clock::time_point> lastSetUpAt() const { return lastSetUpAt_; }
    // Bytes the host has written to the logger's port while it was plugged in.
    std::uint32_t hostBytesHeard() const { return hostBytesHeard_; }
    // Where among the bytes it heard each commit of a set-up came (the count up to it).
    const std::vector<std::uint32_t>& commitsHeardAt() const { return commitsHeardAt_; }
    // And where each tagged write of a parameter block began: its bytes are the ones after it.
    const std::vector<std::uint32_t>& parameterBlocksHeardAt() const { return parameterBlocksHeardAt_; }
    // Where among the bytes it heard each request of `command` came, that it took as one (the
    // count up to it): its parameter bytes are the ones after it.
    std::vector<std::uint32_t> requestsHeardAt(std::uint8_t command) const;
    // Sector `n` of its memory as it streams it, whatever recording wrote it.
    RecordingMemory::Sector sectorSent(std::uint32_t n) const { return sectorAt(n); }

    // SerialPeer
    void attach(ftdi::emu::PortLink* link) override;
    void onHostByte(std::uint8_t byte) override;
    void onLineChange() override;
    void onHostPoll() override;

    // Reply bytes kept on the wire ahead of the host while streaming.
    static constexpr std::size_t kStreamWatermarkBytes = 4096;
    // A command whose parameter bytes stop coming for this long is dropped.
    static constexpr platform::Clock::duration kParameterTimeout = std::chrono::seconds(3);
    // The byte of a battery reply that carries the reading.
    static constexpr std::size_t kBatteryValueByte = 1;

protected:
    using Handler = void (LoggerEmulator::*)(std::span<const std::uint8_t> params);
    struct CommandRow {
        std::uint8_t byte;
        std::size_t paramBytes;
        Handler handler;
        bool outsideSession;  // also understood before the handshake and while recording
    };

    LoggerEmulator(LoggerFamily family, std::uint16_t serialLow, std::uint8_t serialHead);
    // Commands the family adds to the common ones.
    virtual std::vector<CommandRow> familyCommands() const { return {}; }
    // Payload, sample width and old-firmware run counting, common to every family.
    SectorFormat commonSectorFormat(const RecordingParameters& params) const;
    void buildCommandTable();

    // A sector of the memory as the logger sends it; erased outside the recording.
    virtual RecordingMemory::Sector sectorAt(std::uint32_t n) const;
    // Whether the host's lines hold back a requested stream: by default while DTR is low.
    virtual bool streamHeldBack() const;
    // Sends sectors `first` to `last` once the host runs the download speed.
    void startStream(std::uint32_t first, std::uint32_t last);
    void expect(std::size_t count, Handler handler);
    void reply(std::span<const std::uint8_t> bytes);
    // The handler of a family's own command.
    template <class Family>
    static Handler familyHandler(void (Family::*handler)(std::span<const std::uint8_t>))
    {
        return static_cast<Handler>(handler);
    }

    void onMagOffsets(std::span<const std::uint8_t>);
    // "O": one sector at the command speed; only some families and firmware know it.
    void onSectorDirect(std::span<const std::uint8_t>);
    static CommandRow directSectorRead();

private:
    struct Expectation {
        std::size_t count;
        Handler handler;
        std::vector<std::uint8_t> bytes;
    };
    struct Stream {
        std::uint32_t next;
        std::uint32_t stop;
        std::uint32_t sent = 0;
        bool started = false;   // the download speed has been seen
        bool finished = false;
        std::optional<LoggerFaults::StreamSlip> slip{};
        std::optional<LoggerFaults::StrayStreamByte> stray{};
        std::optional<std::uint32_t> stopAfterSectors{};
    };
    struct DelayedReply {
        platform::Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };

    void dispatch(std::uint8_t byte);
    bool continueTag(std::uint8_t byte);
    void replyAt(platform::Clock::time_point due, std::span<const std::uint8_t> bytes);
    // Sends the replies that are due, in order, each timed from when it fell due (the host may
    // call long after), and the noise that is due, whatever its order.
    void releaseDelayedReplies();
    void takeNoise(std::uint8_t command);
    void takeStreamFaults();
    void fillStream();
    // Whether a commit of the start block `sent` would show on the logger no way at all.
    bool commitShowsNothing(const std::array<std::uint8_t, 12>& sent) const;
    // Adds the entry of a set-up to the history where the logger adds it at `at`.
    void addSetUpHistoryEntry(LoggerVariant::HistoryEntryAt at);
    // Whether sector `n` lies at or past the memory's end of a logger that sends nothing there.
    bool pastTheMemorysEnd(std::uint32_t n) const;
    // Sends one sector of the stream, with what a slip of the line does to it.
    void sendStreamSector(const RecordingMemory::Sector& sector);
    platform::Clock::time_point now() const;
    std::array<std::uint8_t, 3> restingAcceleration() const;
    std::uint32_t deviceSeconds() const;

    void onConnect(std::span<const std::uint8_t>);
    void onDisconnect(std::span<const std::uint8_t>);
    void onWriteSerial(std::span<const std::uint8_t>);
    void onDeviceTime(std::span<const std::uint8_t>);
    void onCompatibility(std::span<const std::uint8_t>);
    void onBattery(std::span<const std::uint8_t>);
    void onSerialNumber(std::span<const std::uint8_t>);
    void onAccelerations(std::span<const std::uint8_t>);
    void onSetTime(std::span<const std::uint8_t>);
    void onSetTimeValue(std::span<const std::uint8_t>);
    void onLastSector(std::span<const std::uint8_t>);
    void onParameters(std::span<const std::uint8_t>);
    void onFileCode(std::span<const std::uint8_t>);
    void onStopSector(std::span<const std::uint8_t>);
    void onRecordingInfo(std::span<const std::uint8_t>);
    void onEeprom(std::span<const std::uint8_t>);
    void onBadStopSector(std::span<const std::uint8_t>);
    void onStreamSectors(std::span<const std::uint8_t>);
    void onWriteFileCode(std::span<const std::uint8_t>);
    void onWriteStartBlock(std::span<const std::uint8_t>);
    void onTagStart(std::span<const std::uint8_t>);
    void onSetParameters(std::span<const std::uint8_t>);
    void onSetDownloaded(std::span<const std::uint8_t>);
    void commitProgramming();

    const LoggerFamilyTraits& traits_;
    LoggerIdentity identity_;
    LoggerState state_;
    LoggerFaults faults_;
    LoggerVariant variant_;
    std::array<std::optional<CommandRow>, 256> commands_{};
    std::optional<Expectation> expectation_;
    platform::Clock::time_point lastByteAt_{};
    // When the last byte of the latest reply is (or was) due on the line.
    platform::Clock::time_point lastReplyDue_{};
    std::size_t tagMatched_ = 0;  // letters of "KIVT" seen so far
    std::optional<std::array<std::uint8_t, 12>> pendingStartBlock_;  // awaits the commit byte
    std::optional<Stream> stream_;
    std::uint32_t streamsStarted_ = 0;
    mutable std::mutex streamTimesMutex_;
    std::vector<StreamTimes> streamTimes_;
    std::array<std::uint32_t, 256> requestsTaken_{};
    std::deque<DelayedReply> delayed_;
    std::vector<DelayedReply> noise_;
    std::uint32_t hostBytesHeard_ = 0;
    std::vector<std::uint32_t> commitsHeardAt_;
    std::vector<std::uint32_t> parameterBlocksHeardAt_;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> requestsHeardAt_;
    // Whether the command byte taken last was a host byte garbled on the line.
    bool requestGarbledIntoBeing_ = false;
    std::uint32_t clockSets_ = 0;
    std::optional<platform::Clock::time_point> lastSetUpAt_;
    // The recording offsets the last-sector reply tells: its first bytes, erased while no
    // recording is told.
    static constexpr std::size_t kLastSectorOffsetBytes = 31;
    static std::array<std::uint8_t, kLastSectorOffsetBytes> lastSectorOffsets(const StoredRecording& rec);
    std::optional<std::array<std::uint8_t, kLastSectorOffsetBytes>> lastSectorKept_;
    std::optional<platform::Clock::time_point> clockAnchor_;  // when the clock values held
    std::uint32_t batteryReads_ = 0;
    std::bitset<256> batteryValuesSent_;
    // What the faults do to the reply of the command being answered; cleared once it is sent.
    struct ReplyFault {
        std::uint8_t command = 0;          // the command answered
        std::optional<std::size_t> cutTo;  // only this many bytes leave
        platform::Clock::duration lastByteLate{};
        platform::Clock::duration replyTime{};  // how long the logger takes to answer
        struct Garble {
            std::size_t at;
            std::uint8_t value;
            bool flip;  // value XORed into the byte
        };
        std::vector<Garble> garbles;
        // Noise that begins with a byte like the reply's last one, waiting for the reply.
        std::vector<DelayedReply> likeLastByte;
    };
    void takeReplyFaults(std::uint8_t command);
    // What one garble does to the next reply to its command; false once it is used up.
    static bool takeGarble(LoggerFaults::GarbleReply& garble, ReplyFault& fault);
    ReplyFault replyFault_;
};

}  // namespace kiv::emulator
