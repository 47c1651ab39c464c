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
#include "connect/DataSources/Connection/CommandResponses/CR_ReadLastSector.h"
#include "connect/DataSources/Connection/CommandResponses/CR_SetDeviceTime.h"
#include "connect/DataSources/Connection/CommandResponses/CR_SetFileDownloadedFlag.h"
#include "connect/DataSources/Connection/CommandResponses/CommandResponse.h"
#include "connect/DataSources/Connection/CommandResponses/DeviceClock.h"
#include "connect/DataSources/Connection/ConfirmedAsk.h"
#include "connect/DataSources/Connection/PortIdentity.h"
#include "connect/DataSources/Connection/SerialPrimitives.h"
#include "connect/DataSources/ConnectionManager.h"
#include "connect/DataSources/DeviceDownloadState.h"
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
// Where nothing shows whether the commit came, the start is sent up to this many times, in case
// it was lost; then the echoes stand.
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

// Two last-sector replies alike in the downloaded mark, whatever a garble did to other bytes.
bool sameMark(std::span<const std::uint8_t> before, std::span<const std::uint8_t> now)
{
    return before[CR_ReadLastSector::kDownloaded] == now[CR_ReadLastSector::kDownloaded];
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
        // has written the new block leaves that recording described by the new one. No set-up
        // begins before that is noted. A recording nothing here vouches for is not: its block may
        // already be one a set-up elsewhere wrote, and without a note it stays unvouched for.
        RecordingInfo& info = device.getRecordingInfo();
        if (info.getNumRecordings() > 0 && !device.getMemoryEmpty() && !device.recordingUnvouched
            && device.getSerialNumber() != AttachedDevice::kNoSerialText
            && !manager.knownRecordings().remember(device.getSerialNumber(), info.getHeader(0))) {
            KIVLOG(WARNING) << "Device " << device.getSerialNumber()
                            << ": how its recording was made could not be noted; not programmed, please try again";
            device.programmingState = PROG_STATE_FAILED;
            return;
        }
        // The mark tells another computer that the block may no longer describe the recording;
        // it has no reply, and one lost on its way would leave a set-up that fails after its block
        // write to be read there by the new block.
        if (info.getNumRecordings() > 0 && !device.getMemoryEmpty()
            && device.getDownloadState() == DL_STATE_SUCCESSFUL && CR_SetFileDownloadedFlag::knowsMark(device)
            && !showsDownloadedMark(device)) {
            KIVLOG(WARNING) << "Device " << device.getSerialNumber()
                            << ": it does not show that its recording was downloaded; not programmed, please try again";
            device.programmingState = PROG_STATE_FAILED;
            return;
        }
        device.setUpUnconfirmed = false;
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

    // Start block: sent, echoed back and committed. Only what the commit alone can change shows
    // that it came: the set-up number of a logger that counts its set-ups as they are committed
    // (the number was read back after the block write, and nothing but the start block and the
    // commit came since), and the recording offsets of one that forgets its recording then. A
    // start read back other than the one sent shows that it did not. A start read back as sent
    // shows nothing, since a logger may show a start as soon as it is written; nor does the
    // set-up history, to which a logger may add as its block or its start block is written.
    const StartBlock startBlock = buildStartBlock(block);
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
        if (read == StartRead::Other) {
            if (sent >= kStartSends)
                return fail(": programming failure, the set-up did not take");
            KIVLOG(WARNING) << "Device " << serial << ": it does not hold the start it was sent; sending it again";
            continue;
        }
        if (read == StartRead::Held && toldARecording)
            return PROG_STATE_SUCCESS;
        if (const std::optional<ParameterBlock> held = readParameterBlock(device);
            held && setUpNumberOf(*held) != *setUpsBefore)
            return PROG_STATE_SUCCESS;
        // Nothing showed the commit, and nothing showed it missing: a logger that tells nothing
        // of its commits is set up as its echoes say, after the start was sent again in case it
        // was lost, and the road says the set-up could not be confirmed. It is never refused.
        if (sent >= kStartSendsOnADoubt) {
            KIVLOG(WARNING) << "Device " << serial << ": nothing it tells shows whether its set-up was committed; "
                            << "set up as its echoes say, the set-up could not be confirmed";
            device.setUpUnconfirmed = true;
            return PROG_STATE_SUCCESS;
        }
        KIVLOG(WARNING) << "Device " << serial << ": nothing it tells shows its set-up committed; sending it again";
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

bool ProgrammingManager::showsDownloadedMark(AttachedDevice& device)
{
    const auto marked = [this, &device] {
        const std::optional<std::vector<std::uint8_t>> reply =
            readConfirmedReply(device, CR_ReadLastSector::kCommand, CR_ReadLastSector::kReplyBytes, &sameMark);
        return reply && (*reply)[CR_ReadLastSector::kDownloaded] != CR_ReadLastSector::kErased;
    };
    if (marked())
        return true;
    KIVLOG(WARNING) << "Device " << device.getSerialNumber()
                    << ": it does not show its downloaded mark; sending it again";
    device.dropWaiting();
    if (!waitForTheLine(device))
        return false;
    CR_SetFileDownloadedFlag::sendMark(device);
    device.dropWaiting();
    return marked();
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
    const ConfirmedAsk::Answer answer = ConfirmedAsk::ask(
        device, command, bytes, within, {kParameterPollMs, kParameterReplyLimitSeconds, kParameterReadAttempts});
    if (answer.timedOut)
        KIVLOG(WARNING) << device.getSerialNumber() << " timed out on "
                        << (command == kReadParametersCommand     ? "getting device parameters"
                            : command == CR_ReadLastSector::kCommand ? "reading last sector"
                                                                     : "reading device time");
    return answer.reply;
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
        if (!hasAllStageFlags(device) || lostItsLogger(device) || secondsSince(asked) > kParameterReplyLimitSeconds)
            return false;
        sleepMs(ConfirmedAsk::kConfirmingPollMs);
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
