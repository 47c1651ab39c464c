#include "connect/DataSources/ProgrammingManager.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <vector>
#include <string_view>

#include "base/Log.h"
#include "connect/DataSources/AttachedDevice.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadDeviceTime.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadEEPROM.h"
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLastSector.h"
#include "connect/DataSources/Connection/CommandResponses/CR_SetDeviceTime.h"
#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"
#include "connect/DataSources/Connection/CommandResponses/DeviceClock.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/ProgrammingState.h"
#include "connect/DataSources/RecordingInfo.h"
#include "connect/DataSources/RecordingSetupLog.h"
#include "platform/clock/Clock.h"
#include "core/parse/LoggerModels.h"
#include "platform/ftdi/Ftdi.h"

namespace kiv {

namespace {
// Command bytes of the programming.
constexpr std::uint8_t kWriteFileCodeCommand = 'w';
constexpr std::uint8_t kWriteStartBlockCommand = 'p';
constexpr std::uint8_t kReadParametersCommand = 'g';
constexpr std::uint8_t kCommitCommand = 0x00;
constexpr std::string_view kSetParametersPrefix = "KIVTf";

constexpr float kLowBatteryVolts = 4.0f;

// Pauses of the programming sequence.
constexpr int kFileCodeReplyWaitMs = 1000;
constexpr int kStartBlockPauseMs = 50;
constexpr int kStartBlockReplyWaitMs = 1000;
constexpr int kParameterPrefixWaitMs = 100;
constexpr int kParameterPollMs = 200;
constexpr double kParameterReplyLimitSeconds = 4.0;
constexpr int kParameterReadAttempts = 3;
// A confirming ask goes to a logger that has just answered the same request: its reply is
// looked for this often, and up to three more asks than the attempts confirm the block.
constexpr int kConfirmingPollMs = 20;
constexpr int kConfirmingAsks = 3;
// How often a logger whose line still owes bytes from an earlier job is looked at.
constexpr int kLinePollMs = 200;

// Start block layout.
constexpr std::uint8_t kDrainTestBit = 0x80;
constexpr std::size_t kStartSecondsOffset = 1;
constexpr std::size_t kStartLengthOffset = 4;
constexpr std::size_t kStartBlockComparedBytes = 8;
// The start condition, seconds until the start and programmed length, as a logger holds them.
constexpr std::size_t kStartHeldBytes = 7;
// A start the logger does not hold after its commit is sent once more.
constexpr int kStartSends = 2;
// Where only what loggers are thought to do at a commit (forget their recording, add to their
// history) says it did not come, the start is sent up to this many times; then the echoes stand.
constexpr int kStartSendsOnADoubt = 3;
constexpr std::uint32_t kLengthRateBase = 20;
constexpr unsigned kSamplesPerBlockShift = 6;

// Parameter block layout.
constexpr std::uint8_t kSerialDigitBias = 16;
constexpr std::size_t kSetupNumberHigh = 15;
constexpr std::size_t kSetupNumberLow = 16;
constexpr std::size_t kFirstUnusedParameterByte = 17;
constexpr std::uint8_t kUnused = 0xFF;

// The set-up number as the block holds it, compared only with another read of the same logger.
int setUpNumberOf(const ProgrammingManager::ParameterBlock& block)
{
    return block[kSetupNumberHigh] * 256 + block[kSetupNumberLow];
}

bool hasAllStageFlags(const AttachedDevice& device)
{
    return device.isFullyConnected();
}

bool writeByte(AttachedDevice& device, std::uint8_t byte)
{
    return writeCommandByte(device.getFtdiHandle(), byte) == 1;
}

void purgeBoth(AttachedDevice& device)
{
    device.dropWaiting();
}

void put24(std::uint8_t* out, std::uint32_t value)
{
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out[2] = static_cast<std::uint8_t>(value >> 16);
}

const char* startConditionText(std::int32_t condition)
{
    switch (condition) {
    case ProgrammingManager::START_IMMEDIATE:
        return "immediate";
    case ProgrammingManager::START_PROGRAMMED_TIME:
        return "future";
    default:
        return "trigger";
    }
}

const char* sensitivityText(std::int32_t code)
{
    return code == 0 ? "+/-2g" : code == 1 ? "+/-4g" : "+/-8g";
}

// Two clock replies of one logger: the same value it was set to, and seconds counted on by no
// more than the wait between them.
bool sameClockSet(std::span<const std::uint8_t> before, std::span<const std::uint8_t> now)
{
    constexpr std::uint32_t kMostSecondsBetweenReplies = 10;
    const std::uint32_t counted = device_clock::le32(now.data() + 4) - device_clock::le32(before.data() + 4);
    return device_clock::le32(now.data()) == device_clock::le32(before.data()) && counted <= kMostSecondsBetweenReplies;
}

bool noRecordingOffset(std::span<const std::uint8_t> lastSector)
{
    return std::all_of(lastSector.begin(), lastSector.begin() + CR_ReadLastSector::kOffsetBytes,
                       [](std::uint8_t byte) { return byte == CR_ReadLastSector::kErased; });
}

// Two last-sector replies alike in every byte the set-up reads of them: the recording offset and
// the start. A byte garbled elsewhere in the reply tells nothing of the set-up.
bool sameStartHeld(std::span<const std::uint8_t> before, std::span<const std::uint8_t> now)
{
    const auto start = CR_ReadLastSector::kStartMode;
    return std::equal(before.begin(), before.begin() + CR_ReadLastSector::kOffsetBytes, now.begin())
        && std::equal(before.begin() + start, before.begin() + start + kStartHeldBytes, now.begin() + start);
}

std::uint32_t le24(const std::uint8_t* in)
{
    return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16;
}

// The set-up history a logger told at its connection, where it keeps one: the entry each commit
// adds tells the commit where the start read back does not.
std::optional<std::vector<std::uint8_t>> historyBeforeTheSetUp(AttachedDevice& device)
{
    RecordingInfo& info = device.getRecordingInfo();
    if (info.getNumRecordings() == 0
        || !CR_ReadEEPROM::modelHasEeprom(device.getDeviceType(), device.getDeviceCode(), device.getFirmwareVersion())
        || info.getHeader(0).setupHistoryBlock.size() != CR_ReadEEPROM::kReplyBytes)
        return std::nullopt;
    return info.getHeader(0).setupHistoryBlock;
}

// Whether the logger already holds, as its connection read it, the very start it is sent: the
// start read back after the commit then looks the same whether the commit came or not.
bool startAlreadyHeld(AttachedDevice& device, std::span<const std::uint8_t> startBlock)
{
    RecordingInfo& info = device.getRecordingInfo();
    if (info.getNumRecordings() == 0)
        return false;
    const DatxHeader& header = info.getHeader(0);
    return header.startMode == startBlock[0]
        && header.setupStartOffsetSeconds == le24(&startBlock[kStartSecondsOffset])
        && header.setupDurationBlocks == le24(&startBlock[kStartLengthOffset]);
}

double secondsSince(platform::Clock::time_point start)
{
    return std::chrono::duration<double>(platform::now() - start).count();
}
}  // namespace

void ProgrammingManager::programAll(ConnectionManager& manager,
                                    const std::function<bool(const AttachedDevice&)>& mayProgram)
{
    const auto program = [this, &manager](AttachedDevice& device) {
        if (!waitForTheLine(device)) {
            device.programmingState = PROG_STATE_FAILED;
            return;
        }
        // How its recording is described now is how it was made: a set-up that ends after it
        // has written the new block leaves that recording described by the new one.
        RecordingInfo& info = device.getRecordingInfo();
        if (info.getNumRecordings() > 0 && !device.getMemoryEmpty()
            && device.getSerialNumber() != AttachedDevice::kNoSerialText)
            manager.knownRecordings().remember(device.getSerialNumber(), info.getHeader(0));
        device.programmingState = PROG_STATE_IN_PROGRESS;
        device.programmingState = programDeviceWithCurrentRecordingSettings(device);
    };
    std::vector<AttachedDevice*> leftToTheirLines;
    for (int slot : {ConnectionManager::SLOT_MICRO, ConnectionManager::SLOT_MK4, ConnectionManager::SLOT_MK4PLUS}) {
        manager.forEachDeviceOfType(slot, [&](AttachedDevice& device) {
            if (!hasAllStageFlags(device)) {
                device.programmingState = PROG_STATE_FAILED_NOT_CONNECTED;
                return;
            }
            if (mayProgram && !mayProgram(device))
                return;
            // A battery the test could not read is not trusted with a new recording; nor is the
            // line of a logger that is not set up waited for, ahead of the others.
            if (device.batteryUnread) {
                KIVLOG(WARNING) << "Device " << device.getSerialNumber()
                                << ": no whole battery reading; not programmed, please try again";
                device.programmingState = PROG_STATE_FAILED;
                return;
            }
            // Replies it still owes from an earlier job would come among this job's: they are
            // waited for as the download waits for them, but not ahead of the others for a line
            // that an earlier job left to itself so as not to hold them up. Such a logger is set
            // up once the others are, and its wait holds up nobody.
            device.startOnEmptyLine();
            if (device.lineLeftToItself && !device.lineSquare()) {
                leftToTheirLines.push_back(&device);
                return;
            }
            program(device);
        });
    }
    for (AttachedDevice* device : leftToTheirLines) {
        KIVLOG(INFO) << "Device " << device->getSerialNumber() << ": set up once its line is square, its "
                     << device->owedReplyBytes() << " reply bytes asked for before come or are taken as lost";
        program(*device);
    }
}

int ProgrammingManager::programDeviceWithCurrentRecordingSettings(AttachedDevice& device)
{
    const std::string serial = device.getSerialNumber();
    const auto fail = [&serial](const char* message) {
        KIVLOG(WARNING) << "Device " << serial << message;
        return PROG_STATE_FAILED;
    };
    if (!device.getRecordingInfoRead()) {
        KIVLOG(WARNING) << serial << ": Skipping programming unconnected device: ";
        return PROG_STATE_FAILED_NOT_CONNECTED;
    }
    if (mk4Parameters.bits == 8
        && !LoggerModels::hasFeature(LoggerFeature::EightBitSamples, device.getDeviceType(), device.getDeviceCode(),
                                     device.getFirmwareVersion()))
        return PROG_STATE_FAILED;

    const std::string fileCode = device.getHeader().fileCode;
    const SamplingBlock& block = blockFor(device.getDeviceType());
    logSettings(fileCode, block);

    if (!clockAsSet(device))
        return fail(": its clock could not be set");
    const std::optional<int> setUpsBefore = setDeviceParameters(device);
    if (!setUpsBefore)
        return fail(": failed to set recording parameters");

    const std::string code = paddedFileCode(fileCode);
    if (device.getBatteryVoltage() < kLowBatteryVolts)
        KIVLOG(WARNING) << "Device " << serial << ": battery level low but programming allowed";

    // File code: sent, then echoed back. An echo read behind the late reply of an earlier
    // request would not be this one's.
    purgeBoth(device);
    if (!waitForTheLine(device))
        return PROG_STATE_FAILED;
    if (!writeByte(device, kWriteFileCodeCommand))
        return fail(": communication failure, file code command");
    for (char c : code) {
        if (!writeByte(device, static_cast<std::uint8_t>(c)))
            return fail(": communication failure, file code send");
    }
    device.expectReplyBytes(kFileCodeBytes);
    sleepMs(kFileCodeReplyWaitMs);
    std::array<std::uint8_t, kFileCodeBytes> codeEcho{};
    if (device.readReplyWaiting(codeEcho.data(), kFileCodeBytes) < kFileCodeBytes)
        return fail(": communication failure, read file code");
    std::string echoed(codeEcho.begin(), codeEcho.end());
    echoed = echoed.substr(0, echoed.find('\0'));
    if (echoed != code)
        return fail(": failed to set recording id");

    // Start block: sent, echoed back and committed. A logger that did not take the commit keeps
    // the start it had, which it tells among its recording's last-sector values: such a start is
    // sent once more.
    const StartBlock startBlock = buildStartBlock(block);
    const std::optional<std::vector<std::uint8_t>> historyBefore = historyBeforeTheSetUp(device);
    const bool startTellsNothing = startAlreadyHeld(device, startBlock);
    // A logger that told a recording at its connection and tells none after the commit has
    // forgotten it as a commit makes it; one that told none tells nothing by telling none.
    const bool toldARecording = !device.getRecordingOffsetAll255() && !device.getMemoryEmpty();
    for (int sent = 1;; ++sent) {
        // Sent again, it goes on a line emptied of what the read before it left.
        if (sent > 1) {
            device.dropWaiting();
            if (!waitForTheLine(device))
                return PROG_STATE_FAILED;
        }
        if (const char* failure = sendStartBlock(device, startBlock))
            return fail(failure);
        const StartRead read = holdsStart(device, startBlock);
        // A start read back other than the one sent is sure. That a logger forgets its recording
        // or adds to its set-up history as the commit comes is only how loggers are known to go:
        // a commit doubted on those alone is asked for again, never refused for good.
        std::optional<bool> held;
        bool doubted = false;
        switch (read) {
        case StartRead::Unread: break;
        case StartRead::Other: held = false; break;
        case StartRead::RecordingKept: held = false; doubted = true; break;
        case StartRead::Held: held = true; break;
        }
        // Where the start tells nothing of the commit, or cannot be read back, the history does.
        const bool startSaysNothing = read == StartRead::Unread || (read == StartRead::Held && startTellsNothing &&
                                                                      !toldARecording);
        bool historyTold = false;
        if (historyBefore && read != StartRead::Other &&
            (read != StartRead::Held || (startTellsNothing && !toldARecording))) {
            const std::optional<std::vector<std::uint8_t>> history =
                readConfirmedReply(device, CR_ReadEEPROM::kCommand, CR_ReadEEPROM::kReplyBytes, nullptr);
            if (history) {
                held = *history != *historyBefore;
                doubted = !*held;
                historyTold = true;
            } else if (read == StartRead::Held) {
                held.reset();
            }
        }
        // Where neither told it, the set-up number may: a logger that counts its set-ups at the
        // commit moves it then. One that counts them as its block is written, or never, keeps
        // it: a number that stayed is only a doubt.
        if (startSaysNothing && !historyTold) {
            if (const std::optional<ParameterBlock> block = readParameterBlock(device)) {
                held = setUpNumberOf(*block) != *setUpsBefore;
                doubted = !*held;
            }
        }
        if (!held) {
            KIVLOG(WARNING) << "Device " << serial << ": the start it holds could not be read back; set up as its "
                            << "echoes say";
            return PROG_STATE_SUCCESS;
        }
        if (*held)
            return PROG_STATE_SUCCESS;
        if (doubted && sent >= kStartSendsOnADoubt) {
            KIVLOG(WARNING) << "Device " << serial << ": nothing it tells shows the set-up taken, and nothing shows "
                            << "it refused; set up as its echoes say";
            return PROG_STATE_SUCCESS;
        }
        if (!doubted && sent >= kStartSends)
            return fail(": programming failure, the set-up did not take");
        KIVLOG(WARNING) << "Device " << serial << ": it does not hold the start it was sent; sending it again";
    }
}

const char* ProgrammingManager::sendStartBlock(AttachedDevice& device, const StartBlock& startBlock)
{
    if (!writeByte(device, kWriteStartBlockCommand))
        return ": communication failure, write parameters command";
    sleepMs(kStartBlockPauseMs);
    for (std::uint8_t byte : startBlock) {
        if (!writeByte(device, byte))
            return ": communication failure, write parameters data";
        sleepMs(kStartBlockPauseMs);
    }
    device.expectReplyBytes(kStartBlockBytes);
    sleepMs(kStartBlockReplyWaitMs);
    StartBlock startEcho{};
    if (device.readReplyWaiting(startEcho.data(), kStartBlockBytes) < kStartBlockBytes)
        return ": programming failure, no parameters returned";
    if (!std::equal(startEcho.begin(), startEcho.begin() + kStartBlockComparedBytes, startBlock.begin()))
        return ": programming failure, read parameters";
    sleepMs(kStartBlockPauseMs);
    if (!writeByte(device, kCommitCommand))
        return ": communication failure, end";
    return nullptr;
}

ProgrammingManager::StartRead ProgrammingManager::holdsStart(AttachedDevice& device, const StartBlock& startBlock)
{
    // The last-sector reply tells the start the logger was set up with, laid out as the start
    // block sends it: start condition, seconds until the start and programmed length. A start
    // it already held before tells nothing of the commit; that the logger tells no recording
    // any more may: a commit leaves it waiting for its start, its recording offset erased.
    const std::optional<std::vector<std::uint8_t>> reply =
        readConfirmedReply(device, CR_ReadLastSector::kCommand, CR_ReadLastSector::kReplyBytes, &sameStartHeld);
    if (!reply)
        return StartRead::Unread;
    if (!std::equal(startBlock.begin(), startBlock.begin() + kStartHeldBytes,
                    reply->begin() + CR_ReadLastSector::kStartMode))
        return StartRead::Other;
    return noRecordingOffset(*reply) ? StartRead::Held : StartRead::RecordingKept;
}

std::optional<int> ProgrammingManager::setDeviceParameters(AttachedDevice& device)
{
    const std::string serial = device.getSerialNumber();
    const ParameterBlock block = buildParameterBlock(device);
    std::optional<int> setUps;
    if (areLocalDeviceParametersEqualToDeviceParameters(device, block, &setUps)) {
        KIVLOG(INFO) << serial << ": no changes required to device parameters";
        return setUps;
    }
    purgeBoth(device);
    sleepMs(kParameterPrefixWaitMs);
    for (char c : kSetParametersPrefix) {
        if (!writeByte(device, static_cast<std::uint8_t>(c))) {
            KIVLOG(WARNING) << serial << ": Failed to send recording param setup messages";
            return std::nullopt;
        }
    }
    for (std::uint8_t byte : block) {
        if (!writeByte(device, byte)) {
            KIVLOG(WARNING) << serial << ": Failed to send the new recording parameters";
            return std::nullopt;
        }
    }
    purgeBoth(device);
    if (!areLocalDeviceParametersEqualToDeviceParameters(device, block, &setUps)) {
        KIVLOG(WARNING) << serial << ": Recording parameters on device do not equal new parameters";
        return std::nullopt;
    }
    KIVLOG(INFO) << serial << ": updating device parameters";
    return setUps;
}

bool ProgrammingManager::areLocalDeviceParametersEqualToDeviceParameters(AttachedDevice& device,
                                                                         const ParameterBlock& block,
                                                                         std::optional<int>* setUps)
{
    const std::optional<ParameterBlock> held = readParameterBlock(device);
    if (!held)
        return false;
    if (setUps)
        *setUps = setUpNumberOf(*held);
    for (std::size_t i = 0; i < kParameterBlockBytes; ++i) {
        if (i != kSetupNumberHigh && i != kSetupNumberLow && (*held)[i] != block[i])
            return false;
    }
    return true;
}

std::optional<ProgrammingManager::ParameterBlock> ProgrammingManager::readParameterBlock(AttachedDevice& device)
{
    // The block decides whether the logger is set up as the road says: like every such value it
    // is taken only from two whole replies in a row that agree.
    const std::optional<std::vector<std::uint8_t>> reply = readConfirmedReply(device, kReadParametersCommand,
                                                                              kParameterBlockBytes, nullptr);
    if (!reply)
        return std::nullopt;
    ParameterBlock block{};
    std::copy(reply->begin(), reply->end(), block.begin());
    return block;
}

std::optional<std::vector<std::uint8_t>> ProgrammingManager::readConfirmedReply(AttachedDevice& device,
                                                                                std::uint8_t command,
                                                                                std::size_t bytes,
                                                                                CommandResponse::Agreement within)
{
    // Each reply on a line that stayed quiet behind it, and two in a row alike (or within what a
    // live value may move between two replies): one garbled reply never passes for the value.
    std::optional<std::vector<std::uint8_t>> before;
    int timedOut = 0;
    for (int asks = 0; timedOut < kParameterReadAttempts && asks < kParameterReadAttempts + kConfirmingAsks; ++asks) {
        if (asks > 0) {
            // A retry's answer is read from an empty queue; what the last one still owed may
            // still come.
            device.dropWaiting();
            device.giveUpOwedReplies();
        }
        // No pause after this byte: the reply is polled for at once.
        std::uint32_t written = 0;
        if (FT_Write(device.getFtdiHandle(), &command, 1, &written) == FT_OK && written == 1)
            device.expectReplyBytes(static_cast<std::uint32_t>(bytes));
        const int pollMs = before ? kConfirmingPollMs : kParameterPollMs;
        const auto start = platform::now();
        auto readAt = start;
        std::optional<std::vector<std::uint8_t>> reply;
        double elapsed = 0.0;
        while (true) {
            elapsed = secondsSince(start);
            if (!hasAllStageFlags(device))
                return std::nullopt;
            std::vector<std::uint8_t> read(bytes);
            if (device.readReply(read.data(), static_cast<std::uint32_t>(bytes)) == bytes) {
                reply = std::move(read);
                readAt = platform::now();
                break;
            }
            sleepMs(pollMs);
            if (elapsed > kParameterReplyLimitSeconds)
                break;
        }
        if (!reply) {
            ++timedOut;
            before.reset();
            device.repliesInDoubt = true;
            continue;
        }
        // A byte behind the reply: it was shifted by a late byte, or more came than was asked.
        const bool inDoubt = device.inDoubt();
        sleepMs(CommandResponse::quietGuardMs(device, static_cast<int>(kParameterReplyLimitSeconds), kParameterPollMs,
                                              readAt - start));
        if (queuedBytes(device.getFtdiHandle()) > 0) {
            before.reset();
            device.repliesInDoubt = true;
            continue;
        }
        if (before && (*before == *reply || (within && within(*before, *reply)))) {
            if (inDoubt)
                device.replyProvesGivenUpBytesLost();
            device.repliesInDoubt = false;
            return reply;
        }
        before = std::move(reply);
    }
    if (timedOut >= kParameterReadAttempts)
        KIVLOG(WARNING) << device.getSerialNumber() << " timed out on " << (command == kReadParametersCommand
                                                                                 ? "getting device parameters"
                                                                                 : "reading device time");
    return std::nullopt;
}

bool ProgrammingManager::clockAsSet(AttachedDevice& device)
{
    // The clock dates the recording the set-up starts. A logger that waited for a programmed
    // start had nothing for it to date, and the connection left it alone: it is set now.
    if (!device.clockSetTo) {
        KIVLOG(INFO) << "Device " << device.getSerialNumber() << ": its clock was not set by the connection; set now";
        return setClock(device);
    }
    // A time byte garbled on its way when the connection set the clock would date it wrong. The
    // logger tells the value it was last set to.
    const std::optional<std::vector<std::uint8_t>> reply =
        readConfirmedReply(device, CR_ReadDeviceTime::kCommand, CR_ReadDeviceTime::kReplyBytes, &sameClockSet);
    if (reply && device_clock::le32(reply->data()) == *device.clockSetTo)
        return true;
    KIVLOG(WARNING) << "Device " << device.getSerialNumber() << ": its clock does not read as it was set; set again";
    return setClock(device);
}

bool ProgrammingManager::setClock(AttachedDevice& device)
{
    device.dropWaiting();
    if (!writeByte(device, CR_SetDeviceTime::kCommand))
        return false;
    device.expectReplyBytes(CR_SetDeviceTime::kAckBytes);
    // The acknowledgement may take as long as the set-up's other replies.
    const auto asked = platform::now();
    for (std::uint8_t ack = 0; device.readReply(&ack, CR_SetDeviceTime::kAckBytes) != CR_SetDeviceTime::kAckBytes;) {
        if (!hasAllStageFlags(device) || secondsSince(asked) > kParameterReplyLimitSeconds)
            return false;
        sleepMs(kConfirmingPollMs);
    }
    if (!CR_SetDeviceTime::ackStandsAlone(device))
        return false;
    const std::uint32_t value = CR_SetDeviceTime::clockValueNow();
    if (!CR_SetDeviceTime::writeTimeBytes(device.getFtdiHandle(), value))
        return false;
    device.clockSetTo = value;
    const std::optional<std::vector<std::uint8_t>> reply =
        readConfirmedReply(device, CR_ReadDeviceTime::kCommand, CR_ReadDeviceTime::kReplyBytes, &sameClockSet);
    return reply && device_clock::le32(reply->data()) == value;
}

bool ProgrammingManager::waitForTheLine(AttachedDevice& device)
{
    while (!device.lineSquare()) {
        if (device.pulledOut()) {
            KIVLOG(WARNING) << "Device " << device.getSerialNumber()
                            << ": pulled out while its line was waited for; not programmed";
            return false;
        }
        sleepMs(kLinePollMs);
    }
    return true;
}

void ProgrammingManager::writeRecordingSetupLog(ConnectionManager& manager, const std::string& folder) const
{
    RecordingSetupLog(manager, *this, folder).write();
}

const SamplingBlock& ProgrammingManager::blockFor(int deviceType) const
{
    if (deviceType == LoggerModels::ofFamily(KIV_DEVICE_MK4).deviceType)
        return mk4Parameters;
    if (deviceType == LoggerModels::ofFamily(KIV_DEVICE_MK4PLUS).deviceType)
        return mk4PlusParameters;
    return defaultParameters;
}

ProgrammingManager::ParameterBlock ProgrammingManager::buildParameterBlock(const AttachedDevice& device) const
{
    const DatxHeader header = device.getHeader();
    const SamplingBlock& block = blockFor(header.deviceType);
    const RecordingInfo& info = device.getRecordingInfo();
    const int setupNumber = info.getNumRecordings() > 0 ? info.getHeader(0).setupNumber : 0;
    const auto& d = header.serialDigits;
    const auto s = static_cast<std::uint8_t>(block.sensitivityCode);
    const bool at20Hz = block.frequencyHz == 20;

    ParameterBlock p{};
    p.fill(kUnused);
    // The identity as the serial reply sends it, with the device type in its fifth place.
    p[0] = static_cast<std::uint8_t>(d[0] - kSerialDigitBias);
    p[1] = static_cast<std::uint8_t>(d[2] - kSerialDigitBias);
    p[2] = static_cast<std::uint8_t>(d[3] - kSerialDigitBias);
    p[3] = static_cast<std::uint8_t>(d[4] - kSerialDigitBias);
    p[4] = static_cast<std::uint8_t>(header.deviceType - kSerialDigitBias);
    p[5] = static_cast<std::uint8_t>(d[1] - kSerialDigitBias);
    p[6] = at20Hz ? 0x9D : 0x69;
    p[7] = at20Hz ? 0xF9 : 0xFE;
    p[8] = block.frequencyHz;
    p[9] = block.compression;
    p[10] = 0x82;
    p[13] = static_cast<std::uint8_t>(2 * s + (at20Hz ? 0x40 : 0xC0) + (block.bits != 0 ? 1 : 0)
                                      + (dataLayout == 1 ? 0x20 : 0x38));
    p[11] = p[13] & 1;
    p[12] = block.bits == 8 ? s : static_cast<std::uint8_t>(s + 0x80);
    const LoggerModel* model = LoggerModels::find(header.deviceCode);
    if (model && model->extendedPayloadPossible && extendedPayload)
        p[14] = 7;
    else
        p[14] = dataLayout == 1 ? 1 : 0;
    p[kSetupNumberHigh] = static_cast<std::uint8_t>(setupNumber >> 8);
    p[kSetupNumberLow] = setupNumber == 0 ? kUnused : static_cast<std::uint8_t>(setupNumber);
    for (std::size_t i = kFirstUnusedParameterByte; i < kParameterBlockBytes; ++i)
        p[i] = kUnused;
    return p;
}

ProgrammingManager::StartBlock ProgrammingManager::buildStartBlock(const SamplingBlock& block) const
{
    // The programmed length counts 64-sample blocks.
    const std::uint32_t length =
        ((durationSeconds * kLengthRateBase) >> kSamplesPerBlockShift) * (block.frequencyHz / kLengthRateBase);
    StartBlock b{};
    b[0] = static_cast<std::uint8_t>(startCondition);
    if (drainBatteryTest)
        b[0] |= kDrainTestBit;
    put24(&b[kStartSecondsOffset], secondsUntilStart);
    put24(&b[kStartLengthOffset], length);
    b[7] = 0x00;
    for (std::size_t i = kStartBlockComparedBytes; i < kStartBlockBytes; ++i)
        b[i] = kUnused;
    return b;
}

std::string ProgrammingManager::paddedFileCode(const std::string& fileCode)
{
    std::string code = fileCode.substr(0, kFileCodeBytes);
    code.resize(kFileCodeBytes, ' ');
    return code;
}

void ProgrammingManager::logSettings(const std::string& fileCode, const SamplingBlock& block) const
{
    KIVLOG(INFO) << "id: " << (fileCode.empty() ? "<blank>" : fileCode)
                 << ", start_condition: " << startConditionText(startCondition)
                 << ", seconds_until_start: " << secondsUntilStart << ", duration: " << durationSeconds
                 << ", sampling_frequency: " << int{block.frequencyHz} << ", bits: " << int{block.bits}
                 << ", sensitivity: " << sensitivityText(block.sensitivityCode)
                 << ", compression: " << int{block.compression}
                 << (allowLowBattery ? ", allow low battery: true" : "")
                 << (drainBatteryTest ? ", drain battery test: true" : "");
}

}  // namespace kiv
