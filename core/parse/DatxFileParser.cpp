/*
 * Reads a recording into a header, a data section and sensor data, and writes these back as one
 * file. Each parse resets the old contents, opens the file, checks its length, decodes the header
 * block and then reads the section, whose class depends on the device code in the header. A
 * failure on the way resets everything and leaves its code in status_. Writing goes to a temporary
 * file through a buffer that computes a SHA-256 digest, and a rename puts the file in place once
 * its bytes are on disk.
 */
#include "core/parse/DatxFileParser.h"

#include "base/Log.h"
#include "base/Sha256.h"
#include "core/parse/DatxDataSectionFactory.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxDataSection_Axivity.h"
#include "core/parse/LoggerModels.h"
#include "core/parse/SectionEndMarker.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <vector>

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kiv {

namespace {

constexpr const char* kDatxExtension = ".datx";
constexpr const char* kLegacyExtension = ".dat";
constexpr const char* kAxivityExtension = ".cwa";
constexpr const char* kConfigExtension = ".cfg";
constexpr const char* kTemporarySuffix = ".tmp";

// Makes the written bytes durable before the rename publishes them.
bool syncToDisk(const std::string& path)
{
#if defined(__unix__)
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // fsync works on the file and not just on what this descriptor wrote, so a fresh read-only
    // descriptor will do once the writing stream is closed.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
#else
    (void)path;
    return true;
#endif
}

// Hands every byte on to the file and into the digest, in the order written: the digest is of the
// bytes the file was given, not of what a later reader finds there.
class DigestingBuffer : public std::streambuf {
public:
    DigestingBuffer(std::streambuf& file, Sha256& digest) : file_(file), digest_(digest), buffer_(kBufferBytes)
    {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }

protected:
    // Called when the buffer is full. drain() empties it first, so there is room for c afterwards;
    // with eof as argument it only drains.
    int_type overflow(int_type c) override
    {
        if (!drain()) {
            return traits_type::eof();
        }
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    // The section bytes go past the buffer in one piece.
    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        if (count <= epptr() - pptr()) {
            return std::streambuf::xsputn(bytes, count);
        }
        // Bytes still waiting in the buffer come earlier in the file, so they have to go out
        // before the large piece does.
        if (!drain()) {
            return 0;
        }
        const std::streamsize taken = file_.sputn(bytes, count);
        if (taken > 0) {
            // After a short write only the part the file took is digested, and the smaller return
            // value makes the stream report the failure.
            digest_.update(bytes, static_cast<std::size_t>(taken));
        }
        return taken;
    }

    // The destructor does not drain, so the owner has to flush before closing the file; otherwise
    // the last bytes reach neither the file nor the digest.
    int sync() override { return drain() && file_.pubsync() == 0 ? 0 : -1; }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    bool drain()
    {
        const std::streamsize pending = pptr() - pbase();
        const std::streamsize taken = pending > 0 ? file_.sputn(pbase(), pending) : 0;
        if (taken > 0) {
            digest_.update(pbase(), static_cast<std::size_t>(taken));
        }
        // The buffer is emptied even after a short write. The lost bytes are not retried; the
        // false result turns into a stream error that writeContents() checks.
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return taken == pending;
    }

    std::streambuf& file_;
    Sha256& digest_;
    std::vector<char> buffer_;
};

// Damaged recording data is reported as an invalid section, never as an escape from the
// parse; only running out of memory goes on to the caller.
template <typename Read>
bool readCatchingDamage(Read read)
{
    try {
        // bad_alloc is itself a std::exception, so its handler has to stand first or running out
        // of memory would pass for a damaged section.
        return read();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// An empty accelerometer section stands in until a header names the device, so reset() and the
// writing methods have a section to work on from the start.
DatxFileParser::DatxFileParser()
    : header_(std::make_unique<DatxHeader>()),
      dataSection_(std::make_shared<DatxDataSection_Accelerometer>()),
      sensorData_(std::make_unique<DatxSensorData>())
{
}

DatxFileParser::~DatxFileParser()
{
    reset();
}

// Empties the current section but keeps its type; the next successful parse replaces it. The
// status goes back to not processed, which lets the parse methods read again.
void DatxFileParser::reset()
{
    status_ = DATX_STATUS_NOT_PROCESSED;
    fileLength_ = 0;
    header_->reset();
    dataSection_->reset();
    sensorData_->reset();
}

void DatxFileParser::setFile(const std::string& folder, const std::string& name, const std::string& extension)
{
    folder_ = folder;
    name_ = name;
    extension_ = extension;
}

// The comparison is exact, so ".DATX" matches nothing. An extension that is not listed leaves
// status_ and the contents as they were.
void DatxFileParser::parseFile(const std::string& folder, const std::string& name, const std::string& extension)
{
    folder_ = folder;
    name_ = name;
    extension_ = extension;
    if (extension == kDatxExtension) {
        parseDatxFile();
    } else if (extension == kLegacyExtension) {
        parseLegacyFileFormat();
    } else if (extension == kAxivityExtension) {
        header_->isAxivityFile = true;
        parseAxivity();
    }
}

std::string DatxFileParser::getStatusString() const
{
    return datxFileStatusText(status_);
}

// The parts are joined as they are: folder has to end with its separator and extension has to
// include the dot.
std::string DatxFileParser::getFileName() const
{
    return folder_ + name_ + extension_;
}

void DatxFileParser::createDataSection()
{
    dataSection_ = kiv::createDataSection(header_->deviceCode);
}

double DatxFileParser::getDataSectionProgress() const
{
    return dataSection_.share()->getProgress();
}

// Needs a decoded header, since its device code picks the section class, and a stream that stands
// at the first data byte.
bool DatxFileParser::readDataSection(std::istream& in)
{
    createDataSection();
    return dataSection_->read(in, fileLength_, *header_, *sensorData_);
}

int DatxFileParser::openFile(std::ifstream& in)
{
    in.open(std::filesystem::path(getFileName()), std::ios::binary);
    if (!in.is_open()) {
        KIVLOG(WARNING) << "Couldn't find file: " << getFileName();
        // reset() also clears status_, so the code is returned and openAndReadHeader() stores it
        // afterwards.
        reset();
        return DATX_STATUS_FILE_NOT_FOUND;
    }
    KIVLOG(INFO) << "Opened file: " << getFileName();
    return DATX_STATUS_OK;
}

int DatxFileParser::checkFileLength(std::ifstream& in)
{
    in.seekg(0, std::ios::end);
    // A failed tellg() gives -1, which the lower limit below turns away as well.
    const std::streamoff length = in.tellg();
    in.seekg(0, std::ios::beg);
    // Offsets inside a recording are 32-bit; a longer file is no recording of ours.
    if (length < static_cast<std::streamoff>(DatxHeader::kBlockLength) ||
        length > static_cast<std::streamoff>(std::numeric_limits<std::uint32_t>::max())) {
        KIVLOG(WARNING) << "Invalid file length: " << getFileName();
        in.close();
        reset();
        return DATX_STATUS_LENGTH_INVALID;
    }
    fileLength_ = static_cast<std::uint32_t>(length);
    return DATX_STATUS_OK;
}

// The code is stored after reset(), which would otherwise overwrite it with the not-processed
// status.
int DatxFileParser::failParse(std::ifstream& in, int code)
{
    in.close();
    reset();
    status_ = code;
    return code;
}

int DatxFileParser::readConfigFileFor(std::istream& config, std::ifstream& in)
{
    int result = DATX_STATUS_HEADER_INVALID;
    try {
        result = header_->readConfigFile(config, name_);
    } catch (const std::logic_error&) {
        // A line that is no number makes the ".cfg" file unusable, like a missing header.
        result = DATX_STATUS_HEADER_INVALID;
    }
    // The header block has already been read at this point, so for this layout the stream must go
    // back or the first samples would be skipped.
    if (result == DATX_STATUS_OK && header_->dataLayout == DatxHeader::kSingleAxisLayout) {
        // Single-axis legacy data starts at the beginning of the file.
        in.clear();
        in.seekg(0, std::ios::beg);
    }
    return result;
}

// Decodes the first blockLength bytes and leaves the stream right behind them for the section
// read. Only an invalid header falls back to the ".cfg" file of the same name; other failures end
// the parse at once.
int DatxFileParser::parseHeader(std::ifstream& in, std::size_t blockLength, bool legacyYearRule)
{
    std::vector<std::uint8_t> block(blockLength);
    in.seekg(0, std::ios::beg);
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(blockLength));
    if (static_cast<std::size_t>(in.gcount()) != blockLength) {
        KIVLOG(WARNING) << "Invalid file length: " << getFileName();
        return failParse(in, DATX_STATUS_LENGTH_INVALID);
    }

    int result = extension_ == kAxivityExtension ? DatxDataSection_Axivity::decodeHeaderBlock(block, *header_)
                                                 : header_->decodeBlock(block, legacyYearRule);
    if (result == DATX_STATUS_HEADER_INVALID) {
        std::ifstream config(std::filesystem::path(folder_ + name_ + kConfigExtension));
        if (!config.is_open()) {
            KIVLOG(WARNING) << "Couldn't find config file for: " << getFileName();
            return failParse(in, DATX_STATUS_HEADER_INVALID);
        }
        result = readConfigFileFor(config, in);
    }
    if (result == DATX_STATUS_OK) {
        // Set after decoding and only on success, from the length that checkFileLength() measured.
        header_->fileLength = fileLength_;
        return DATX_STATUS_OK;
    }
    KIVLOG(WARNING) << "Invalid file header: " << getFileName();
    return failParse(in, result);
}

// The reset comes first because it clears fileLength_, which checkFileLength() then fills for the
// header and the section read.
int DatxFileParser::openAndReadHeader(std::ifstream& in, std::size_t blockLength, bool legacyYearRule)
{
    reset();
    int result = openFile(in);
    if (result != DATX_STATUS_OK) {
        status_ = result;
        return result;
    }
    result = checkFileLength(in);
    if (result != DATX_STATUS_OK) {
        status_ = result;
        return result;
    }
    return parseHeader(in, blockLength, legacyYearRule);
}

bool DatxFileParser::readDataSectionSafely(std::istream& in)
{
    return readCatchingDamage([&] { return readDataSection(in); });
}

// Has to run after the section is read, as it needs the sample count. At 20 samples a second,
// 72000 samples give 3600 seconds, and 72019 give the same because the division drops the rest.
// The kind test makes the cast below valid, and the rate test keeps out a division by zero.
void DatxFileParser::repairStopTimeFromSamples()
{
    if (!header_->stopTimeDerived || header_->ledFlashCountValid || dataSection_->kind != DATX_SECTION_ACCELEROMETER ||
        header_->sampleRate <= 0) {
        return;
    }
    const auto& accel = static_cast<const DatxDataSection_Accelerometer&>(*dataSection_);
    const std::uint32_t seconds = accel.chunkList.totalSamples / static_cast<std::uint32_t>(header_->sampleRate);
    header_->setStopTimeFromDuration(static_cast<int>(seconds));
}

int DatxFileParser::parseDatxFile()
{
    // A recording that was read successfully is kept; after a failure the status differs and the
    // file is read again.
    if (status_ == DATX_STATUS_OK) {
        return DATX_STATUS_OK;
    }
    std::ifstream in;
    const int result = openAndReadHeader(in, DatxHeader::kBlockLength, false);
    if (result != DATX_STATUS_OK) {
        return result;
    }
    if (!readDataSectionSafely(in)) {
        KIVLOG(WARNING) << "Invalid data section in file: " << getFileName();
        return failParse(in, DATX_STATUS_SECTION_INVALID);
    }
    repairStopTimeFromSamples();
    in.close();
    status_ = DATX_STATUS_OK;
    return status_;
}

int DatxFileParser::parseLegacyFileFormat()
{
    std::ifstream in;
    const int result = openAndReadHeader(in, DatxHeader::kLegacyBlockLength, true);
    if (result != DATX_STATUS_OK) {
        return result;
    }
    if (!readDataSectionSafely(in)) {
        KIVLOG(WARNING) << "Invalid data section in file: " << getFileName();
        return failParse(in, DATX_STATUS_SECTION_INVALID);
    }
    in.close();
    status_ = DATX_STATUS_OK;
    return status_;
}

int DatxFileParser::parseAxivity()
{
    if (status_ == DATX_STATUS_OK) {
        return DATX_STATUS_OK;
    }
    std::ifstream in;
    const int result = openAndReadHeader(in, DatxHeader::kBlockLength, false);
    if (result != DATX_STATUS_OK) {
        return result;
    }
    // The section object of this format lives only inside the block below. Its sector list is
    // moved out and handed to an accelerometer section, so the rest of the program sees these
    // recordings as accelerometer data.
    AccelSectorList sectors;
    bool ok = false;
    {
        // The blocks' timeline goes before the chunks and columns are built.
        DatxDataSection_Axivity axivity;
        ok = readCatchingDamage([&] { return axivity.read(in, fileLength_, *header_, *sensorData_); });
        sectors = std::move(axivity.sectorList);
    }
    in.close();
    if (!ok) {
        KIVLOG(WARNING) << "Invalid data section in file: " << getFileName();
        // The read may have filled part of the header and sensor data before it failed; the reset
        // in failParse() drops that too.
        return failParse(in, DATX_STATUS_SECTION_INVALID);
    }
    auto accel = std::make_unique<DatxDataSection_Accelerometer>();
    accel->adoptSectorList(std::move(sectors));
    // The old section is replaced only here, when the new one is complete.
    dataSection_ = std::move(accel);
    status_ = DATX_STATUS_OK;
    return status_;
}

// Writes header, section bytes, optional end marker and sensor trailer, in that order. The digest
// is kept only if the stream, the close and the sync to disk all succeeded.
DatxFileParser::WriteResult DatxFileParser::writeContents(const std::string& path)
{
    std::filebuf file;
    if (file.open(std::filesystem::path(path), std::ios::out | std::ios::binary | std::ios::trunc) == nullptr) {
        return WriteResult::OpenFailed;
    }
    Sha256 digest;
    DigestingBuffer digesting(file, digest);
    std::ostream out(&digesting);
    header_->write(out);
    const auto& bytes = dataSection_->rawData;
    if (!bytes.empty()) {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    if (writesEndMarker()) {
        out.write(kSectionEndMarker, kSectionEndMarkerLength);
    }
    sensorData_->writeTrailer(out);
    // The flush has to precede the close, as it moves the last buffered bytes into the file and
    // the digest.
    out.flush();
    // The file is closed even if the stream has failed, and before syncToDisk(), so that no bytes
    // are left in the filebuf during the sync.
    const bool closed = file.close() != nullptr;
    if (out.fail() || !closed || !syncToDisk(path)) {
        return WriteResult::WriteFailed;
    }
    writtenDigest_ = digest.finish();
    return writtenDigest_ ? WriteResult::Written : WriteResult::WriteFailed;
}

bool DatxFileParser::writesEndMarker() const
{
    // An empty section has no marker either.
    const LoggerModel* model = LoggerModels::find(header_->deviceCode);
    return !dataSection_->rawData.empty() && !(model && model->noEndMarker);
}

// Adds up the same parts that writeContents() writes, sharing writesEndMarker() with it. A change
// to the written layout has to be made in both places.
std::uint64_t DatxFileParser::encodedSize() const
{
    return DatxHeader::kBlockLength + dataSection_->rawData.size() + (writesEndMarker() ? kSectionEndMarkerLength : 0)
        + sensorData_->trailerSize();
}

// The temporary file lies in the target folder, so the rename stays on one file system and an
// existing recording keeps its old contents until the new one is complete.
bool DatxFileParser::writeDatxFile(const std::string& folder, const std::string& name)
{
    const std::string finalPath = folder + name + kDatxExtension;
    const std::string temporaryPath = finalPath + kTemporarySuffix;
    std::error_code ec;
    writtenDigest_.reset();
    const WriteResult result = writeContents(temporaryPath);
    if (result == WriteResult::Written) {
        std::filesystem::rename(std::filesystem::path(temporaryPath), std::filesystem::path(finalPath), ec);
        if (!ec) {
            return true;
        }
    }
    // writeContents() may already have set the digest when the rename fails, so it is cleared
    // again: a digest remains only for a file under its final name.
    writtenDigest_.reset();
    if (result == WriteResult::OpenFailed) {
        KIVLOG(WARNING) << "Couldn't open file for writing";
    } else {
        // A recording held only in memory must not be taken for safely stored.
        KIVLOG(WARNING) << "Couldn't write file: " << finalPath;
    }
    // Clears away a partly written file. Its error code is ignored, since the result is a failure
    // either way.
    std::filesystem::remove(std::filesystem::path(temporaryPath), ec);
    return false;
}

}  // namespace kiv
