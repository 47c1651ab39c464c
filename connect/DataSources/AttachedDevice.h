#pragma once
// One logger on one FTDI serial port: what the connection stages, the commands, the
// download, the programming and the battery test learn about it.
//
// The job thread writes while the GUI thread polls. The fields both threads touch are
// split into five groups, each behind its own mutex; a getter or setter takes exactly one
// of them, copies and releases it. Every other member is plain and belongs to the job
// thread (or to the GUI thread between jobs).

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "connect/DataSources/AccelTriple.h"
#include "core/parse/DateTime.h"
#include "core/parse/DatxHeader.h"
#include "platform/clock/Clock.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

class RecordingInfo;

class AttachedDevice {
public:
    static constexpr int kOutsideDockSlot = 99;
    // The serial text of a device whose serial has not been read yet.
    static constexpr const char* kNoSerialText = "NO_SERIAL";

    AttachedDevice();
    virtual ~AttachedDevice();
    AttachedDevice(const AttachedDevice&) = delete;
    AttachedDevice& operator=(const AttachedDevice&) = delete;

    // Puts the port and the device into download mode for one recording.
    virtual bool setupForDownload(FT_HANDLE handle, unsigned recording) = 0;

    // Stage flags.
    bool getFtdiConnected() const;
    void setFtdiConnected(bool value);
    bool getKivConnected() const;
    void setKivConnected(bool value);
    bool getDeviceInfoRead() const;
    void setDeviceInfoRead(bool value);
    bool getRecordingInfoRead() const;
    void setRecordingInfoRead(bool value);
    // All four stage flags set: the device went through the whole connection.
    bool isFullyConnected() const;

    // Device information.
    bool getActivelyRecording() const;
    void setActivelyRecording(bool value);
    int getDeviceType() const;
    int getDeviceCode() const;
    void setDeviceCode(int code);
    int getFirmwareVersion() const;
    void setSerialDigits(const std::array<std::uint8_t, 5>& digits);
    std::array<std::uint8_t, 5> getSerialDigits() const;
    std::string getSerialNumber() const;
    float getBatteryVoltage() const;
    void setBatteryVoltage(float volts);
    bool getMemoryEmpty() const;
    void setMemoryEmpty(bool value);
    bool getBadStop() const;
    void setBadStop(bool value);
    // A copy of the whole header record, taken under the device-information mutex.
    DatxHeader getHeader() const;
    // Runs `change` on the header record under the device-information mutex; the commands
    // that fill the recording fields go through here.
    template <class Change>
    void updateHeader(Change&& change)
    {
        std::lock_guard lock(deviceInfoMutex_);
        change(header_);
    }

    // Plain members behind getters.
    bool getConnectionFailed() const { return connectionFailed; }
    int getBatteryLevel() const;
    std::vector<std::uint8_t>& getBatteryTestReadings() { return batteryTestReadings; }
    bool getBatteryConnected() const { return batteryConnected; }
    std::uint32_t getLocationId() const { return locationId; }
    std::string getProductionCode() const;
    void setProductionCode(const std::string& text);
    const std::string& getFtdiDescription() const { return ftdiDescription; }
    void setFileCode(const std::string& fileCode);
    bool getAlreadyDownloaded() const { return alreadyDownloaded; }
    bool getRecordingOffsetAll255() const { return recordingOffsetAll255; }
    RecordingInfo& getRecordingInfo() { return *recordingInfo_; }
    const RecordingInfo& getRecordingInfo() const { return *recordingInfo_; }
    // Replaces (and destroys) the recording information; the family list chooses its kind.
    void setRecordingInfo(std::unique_ptr<RecordingInfo> info);
    int getProgrammingState() const { return programmingState; }
    bool getAccelAxesSameValue() const { return accelAxesSameValue; }
    bool getInvalidAccelValues() const { return invalidAccelValues; }
    const std::string& getMotiDockIdentifier() const { return motiDockIdentifier; }
    int getMotiDockSlotIndex() const { return motiDockSlotIndex; }

    // The open port. A closed port is always the null handle, so that no stale handle
    // (which the driver may have given to another port since) is ever used again.
    FT_HANDLE getFtdiHandle() const { return ftdiHandle_; }
    bool hasOpenPort() const { return ftdiHandle_ != nullptr; }
    void setFtdiHandle(FT_HANDLE handle)
    {
        ftdiHandle_ = handle;
        lineFailed_ = false;
    }
    // Closes the port when it is open and forgets the handle; a second call does nothing.
    void closeFtdiHandle();
    // A read of a reply found the driver failing for the handle, as it does for every call once
    // the port has gone: the logger may have been pulled out, or swapped for another in the same
    // socket, where the count of ports and the place stay as they were and only the port's own
    // serial text tells (see PortIdentity). Cleared when the port is opened or closed, and once
    // the port was found still showing the logger.
    bool lineFailed() const { return lineFailed_; }
    void clearLineFailed() { lineFailed_ = false; }

    // Records where stage 0 found the port; the hub port group follows the location.
    void setLocationId(std::uint32_t location);

    // Download states and progress.
    int getDownloadState() const;
    bool hasRecordingToDownload() const;
    void advanceToNextRecording();
    int getCurrentRecordingDownloadState() const;
    void setCurrentRecordingDownloadState(int state);
    unsigned getCurrentRecording() const;
    int getRecordingDownloadPercent(unsigned index) const;
    void setRecordingDownloadPercent(unsigned index, int percent);
    std::vector<int> getDownloadStates() const;
    void prepareRecordingDownloads();
    // Whether `header`'s sectors can be ones this logger wrote: the start not after the stop,
    // and no more of them than its recording can fill. Logs a warning
    // when they cannot; the read that brought them is then a failed one, and nothing is
    // downloaded from them.
    bool checkRecordingSectors(const DatxHeader& header) const;
    // The most sectors a recording of `header`'s programmed length and sample format can fill,
    // with a margin; none when the length sets no end.
    static std::optional<std::uint64_t> sectorsRecordingCanFill(const DatxHeader& header);

    // Acceleration triples.
    void setCurrentAccelerations(std::uint16_t x, std::uint16_t y, std::uint16_t z);
    AccelTriple getAccelCurrent() const;
    AccelTriple getAccelLastGood() const;

    // Puts a port back to its normal serial settings (after a download at high speed).
    static void restoreDefaultPortSettings(FT_HANDLE handle);

    // The line's account of reply bytes: what the requests to this logger asked for, less what
    // has been read or dropped off its line. The link has no checksum: reply bytes asked for and
    // not yet seen may still come, however late, and would be read as the head of the next reply.
    // A command that asks again or ends gives up on what its logger still owes; those bytes may
    // still come, for up to kGivenUpBytesLostAfter after the request that asked for them (a
    // logger that sends a byte later than that is beyond what the link can tell apart). The
    // logger answers in order: a whole reply asked for after them that stays quiet behind it
    // for its guard proves them lost sooner (replyProvesGivenUpBytesLost). Until then the
    // logger's replies are in doubt. What a job still owes is waited for by the next job's
    // requests to this logger alone. Job thread only.
    static constexpr std::chrono::seconds kGivenUpBytesLostAfter{30};
    // A request that asks for a reply of `bytes` went out.
    void expectReplyBytes(std::uint32_t bytes);
    // Reads a reply of `n` bytes: at once when as many are queued, or waiting briefly for them
    // (readReplyBytes). The count read, which is taken off what is owed.
    std::uint32_t readReply(std::uint8_t* buffer, std::uint32_t n);
    // How many bytes were queued behind the reply readReply last took whole.
    std::uint32_t bytesBehindLastReply() const { return bytesBehindLastReply_; }
    // When readReply last found nothing on the line: what is on it now came after that.
    platform::Clock::time_point lineSeenEmptyAt() const { return lineSeenEmptyAt_; }
    // When a read first found part of the reply it waits for: its head came before that. None
    // once the reply is read or dropped, or another asked for.
    std::optional<platform::Clock::time_point> replyHeadSeenAt() const { return replyHeadSeenAt_; }
    std::uint32_t readReplyWaiting(std::uint8_t* buffer, std::uint32_t n);
    // The most that the end of one of this logger's replies came after its head beyond the time
    // its bytes take on the line, as readReply saw them: the head before the first read that found
    // part of the reply queued, the end after the last one.
    // A logger that holds back the last byte of its replies that long may send the head of the
    // next reply behind it; see CommandResponse's guard behind a confirmed reply.
    platform::Clock::duration mostReplyEndLag() const { return mostReplyEndLag_; }
    // Drops what waits on the line, counted against what is owed, and what waits to be sent.
    std::uint32_t dropWaiting();
    // The same, at the start of a job.
    void startOnEmptyLine() { dropWaiting(); }
    // The bytes still owed are given up on: the command asks again, or ends.
    void giveUpOwedReplies();
    // A reply that may rightly never come (a look where a memory may have ended) is no longer owed
    // once its request has gone unanswered: its bytes, given up on or not, are not waited for.
    void forgoReplyBytes(std::uint32_t bytes);
    // Bytes given up on may still come and shift what is read.
    bool repliesMayBeShifted();
    // Until when they may come.
    platform::Clock::time_point shiftPossibleUntil() const { return givenUpAskedAt_ + kGivenUpBytesLostAfter; }
    // A whole reply asked for after the bytes given up on came, and the line stayed quiet behind
    // it for the guard of a logger in doubt: those bytes are lost.
    void replyProvesGivenUpBytesLost();
    // Bytes that may still come although none is owed: the line was found out of step, and the
    // rest of a reply taken apart may follow (counted as given up on).
    void bytesMayStillCome(std::uint32_t bytes);
    // Reply bytes asked for and not seen, given up on or not.
    std::uint32_t owedReplyBytes() const { return owedReplyBytes_ + givenUpBytes_; }
    // Reply bytes asked for and not seen that are not given up on: replies under way.
    std::uint32_t awaitedReplyBytes() const { return owedReplyBytes_; }
    // The last question or byte.
    platform::Clock::time_point owedSince() const { return owedSince_; }
    // Drops what has come of the bytes owed; true once nothing more is awaited. What has been
    // awaited for kGivenUpBytesLostAfter since the last of it came is given up on.
    bool settleOwedReplies();
    // Nothing awaited, and nothing given up on that may still come.
    bool lineSquare() { return settleOwedReplies() && !repliesMayBeShifted(); }
    // When the line is square at the latest, whatever comes of what it owes.
    platform::Clock::time_point lineSquareBy() const { return owedSince_ + kGivenUpBytesLostAfter; }
    // The logger's port is gone from the bus (the driver no longer answers for its handle).
    bool pulledOut() const;

    static int batteryLevelFromVoltage(float volts);
    static int overallDownloadState(const std::vector<int>& states);

    // Plain members, written directly by the stages, commands, download and programming.
    bool connectionFailed = false;
    bool responseReceived = false;
    // A command's attempt ended without one whole reply from this logger in its time-out, or a
    // reply of it had a byte over, so bytes of that reply may still arrive and shift the next
    // one: until two whole replies in a row agree on a quiet line, no reply is taken on its own.
    // Bytes given up on that may still come put the logger's replies in doubt as well
    // (inDoubt).
    bool repliesInDoubt = false;
    bool inDoubt() { return repliesInDoubt || repliesMayBeShifted(); }
    bool readErrorLogArmed = true;
    std::vector<std::uint8_t> batteryTestReadings;
    bool batteryConnected = true;
    bool batteryTestDone = false;
    // The battery test asked this logger and had no whole reading from it: its battery is
    // neither judged connected nor not, and the logger is not set up until it is tried again.
    bool batteryUnread = false;
    // A job stopped waiting for this logger's line so as not to hold up the others: a later job
    // waits for what the line still owes only while that holds up nobody either.
    bool lineLeftToItself = false;
    // Its line was left to itself, and all it still owes is given up on: a stream is asked for
    // without waiting for those bytes, since a byte of them that still comes among the sectors
    // makes them not hold together.
    bool streamNeedNotWaitForItsLine() const { return lineLeftToItself && owedReplyBytes_ == 0; }
    std::int32_t ftdiIndex = 0;
    std::uint32_t locationId = 0;
    std::string ftdiDescription;
    std::int32_t familyCode = 0;
    bool recordingOffsetAll255 = false;
    bool alreadyDownloaded = false;
    std::vector<std::uint32_t> nextSectors;
    platform::Clock::time_point lastDataTime{};
    // The current recording is to be read again, and the logger is asked for it at this time
    // (not before it takes requests again); none while no request waits.
    std::optional<platform::Clock::time_point> requestDueAt;
    // Its current recording is under way, waiting to be read again (requestDueAt).
    bool waitsToBeReadAgain() const;
    // The sector a bad-stopped logger told, when asked for its stop, as the next it would write
    // (0 where it told no sector at all); none while it was not asked. Only what lies there tells
    // whether the recording goes on past the stop it told.
    std::optional<std::uint32_t> badStopNextSector;
    // The memory from that sector on was found written: the logger is asked for its stop once
    // more, and its recording is neither filed nor erased on its first answer alone. While the
    // download waits to ask, requestDueAt says when.
    bool badStopToBeToldAgain = false;
    DateTime pcTimeAtLastSet;
    DateTime deviceTime;
    // The value the connection last wrote to the logger's clock; none while it has not.
    std::optional<std::uint32_t> clockSetTo;
    DateTime futureStartTime;
    std::int32_t programmingState = 0;
    // Set up as its echoes say, while nothing it tells could show that the set-up was committed.
    bool setUpUnconfirmed = false;
    // Its recording carries the downloaded mark, and nothing on this computer names it: a set-up
    // begun elsewhere after that download may have written a block that describes its next
    // recording, and nothing here tells how this one was made. It is not downloaded again here.
    bool recordingUnvouched = false;
    // The recording filed last could not be noted here: it is not given the downloaded mark.
    bool markWithheld = false;
    AccelTriple magOffsets;
    std::vector<AccelTriple> accelReadings;
    // How the block the logger holds now samples, as its last parameter read told it: what it
    // measures now is read by it. Its recording's description may be another, restored as it was
    // made by a set-up that did not end (KnownRecordings).
    struct Sampling {
        int bitResolution = 8;
        int rangeCode = -1;
    };
    std::optional<Sampling> blockSampling;
    // That, or where the block was not read, how the device's recording is described.
    Sampling currentSampling() const;
    bool accelAxesSameValue = false;
    bool invalidAccelValues = false;
    std::int32_t motiDockSlotIndex = kOutsideDockSlot;
    std::string motiDockIdentifier;
    std::int32_t hubPortGroup = 0;

protected:
    // The download request shared by the families that stream their sectors on "s": from
    // the recording's start sector to its stop sector, and the sector after it where the
    // recording has one (RecordingInfo::sectorPastTheStop). False when a request byte did not
    // go out (or there is no such recording); the port then stays at the command speed.
    bool requestRecordingSectors(FT_HANDLE handle, unsigned recording);

private:
    void tookReplyBytes(std::uint32_t bytes);

    std::uint32_t owedReplyBytes_ = 0;
    platform::Clock::time_point owedSince_{};
    // When a read first and last found part of the reply it waits for; none once it is read or
    // dropped.
    std::optional<platform::Clock::time_point> replyHeadSeenAt_;
    platform::Clock::time_point replyShortAt_{};
    platform::Clock::time_point lineSeenEmptyAt_{};
    platform::Clock::duration mostReplyEndLag_{};
    std::uint32_t bytesBehindLastReply_ = 0;
    // The last request that asked for a reply, and the last one whose bytes were given up on.
    platform::Clock::time_point lastAskedAt_{};
    std::uint32_t givenUpBytes_ = 0;
    platform::Clock::time_point givenUpAskedAt_{};

    mutable std::mutex stageFlagsMutex_;
    bool ftdiConnected_ = false;
    bool kivConnected_ = false;
    bool deviceInfoRead_ = false;
    bool recordingInfoRead_ = false;

    mutable std::mutex deviceInfoMutex_;
    bool activelyRecording_ = false;
    float batteryVoltage_ = 0.0f;
    DatxHeader header_;

    mutable std::mutex downloadStateMutex_;
    std::vector<int> downloadStates_;
    unsigned currentRecording_ = 0;

    mutable std::mutex downloadProgressMutex_;
    std::vector<int> downloadPercents_;

    mutable std::mutex accelMutex_;
    AccelTriple accelLastGood_;
    AccelTriple accelCurrent_;

    FT_HANDLE ftdiHandle_ = nullptr;
    bool lineFailed_ = false;
    std::unique_ptr<RecordingInfo> recordingInfo_;
};

}  // namespace kiv
