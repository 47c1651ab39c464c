/*
 * Keeps, for each logger serial, the identity and description of one recording, so that a header
 * read later can be given back the description noted for it. remember() stores the entry;
 * restore(), madeInSectors() and entryOf() look it up by serial and compare as much of the
 * identity as each needs. With a folder set, the text file there is the store and is read again on
 * each lookup, so notes made by other programs are seen; with no folder, entries_ in memory is the
 * store. mutex_ orders the threads using one object, and a lock file orders the programs that
 * write.
 */
#include "connect/DataSources/KnownRecordings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/sync/file_lock.hpp>

#include "base/Log.h"
#include "core/parse/DatxHeader.h"

namespace kiv {

namespace {
// write() fills a file with this suffix and then renames it over the real one.
constexpr const char* kTemporarySuffix = ".tmp";
// Beside the file: held by the program that writes it.
constexpr const char* kLockSuffix = ".lock";
// Can't occur inside a field: texts are written as hexadecimal digits and the rest are plain
// numbers, so split() needs no escaping.
constexpr char kSeparator = ';';
// Serial, six numbers of the identity, eleven of the description, and the file code.
constexpr std::size_t kFields = 1 + 6 + 11 + 1;

// Texts from a logger may hold anything: they are kept as hexadecimal.
std::string toHex(const std::string& text)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // The unsigned type matters: a byte above 0x7F in a signed char would shift to a negative
    // index. "K;" becomes "4b3b".
    for (unsigned char c : text) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0xF];
    }
    return hex;
}

// Reverses toHex() and accepts just what that writes: an even number of digits, letters in lower
// case. Empty input gives an empty text, not a failure; parseLine() itself refuses an empty
// serial.
std::optional<std::string> fromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string text;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char c = hex[j];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        text += static_cast<char>(value);
    }
    return text;
}

// Keeps empty fields, so n separators give n + 1 fields: "a;;b" gives "a", "" and "b". parseLine()
// relies on this when it checks the field count.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (std::size_t at = line.find(kSeparator); at != std::string::npos; at = line.find(kSeparator, from)) {
        fields.push_back(line.substr(from, at - from));
        from = at + 1;
    }
    fields.push_back(line.substr(from));
    return fields;
}

std::optional<long long> number(const std::string& text)
{
    // Twelve characters hold any 32-bit value with its sign (-2147483648 has eleven) and can't
    // overflow a long long.
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    std::size_t used = 0;
    try {
        const long long value = std::stoll(text, &used);
        // stoll stops at the first character it can't use, so "12x" would pass as 12 without this
        // check.
        if (used != text.size())
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Takes a line whole or not at all: a wrong field count, a bad number or a bad text gives nullopt,
// and read() counts the line as skipped.
std::optional<std::pair<std::string, KnownRecordings::Entry>> parseLine(const std::string& line)
{
    const std::vector<std::string> f = split(line);
    if (f.size() != kFields)
        return std::nullopt;
    std::vector<long long> n;
    // Runs over fields 1 to 17, between the serial and the file code, and so fills n[0] to n[16]:
    // six identity numbers, then eleven of the description.
    for (std::size_t i = 1; i + 1 < kFields; ++i) {
        const std::optional<long long> value = number(f[i]);
        if (!value)
            return std::nullopt;
        n.push_back(*value);
    }
    const std::optional<std::string> serial = fromHex(f[0]);
    const std::optional<std::string> fileCode = fromHex(f[kFields - 1]);
    if (!serial || !fileCode || serial->empty())
        return std::nullopt;
    KnownRecordings::Entry e;
    const auto u32 = [](long long v) { return static_cast<std::uint32_t>(v); };
    e.identity = {u32(n[0]), u32(n[1]), u32(n[2]), u32(n[3]), u32(n[4]), u32(n[5])};
    KnownRecordings::Description& d = e.description;
    d.sampleRate = static_cast<int>(n[6]);
    d.bitResolution = static_cast<int>(n[7]);
    d.rangeCode = static_cast<int>(n[8]);
    d.compression = static_cast<int>(n[9]);
    d.dataLayout = static_cast<int>(n[10]);
    d.extendedPayload = n[11] != 0;
    d.payloadBytesPerSector = static_cast<int>(n[12]);
    d.setupNumber = static_cast<int>(n[13]);
    d.startMode = static_cast<int>(n[14]);
    d.setupStartOffsetSeconds = u32(n[15]);
    d.setupDurationBlocks = u32(n[16]);
    d.fileCode = *fileCode;
    return std::pair{*serial, e};
}

// The order of the values here is the file format. parseLine() picks them by position, so a change
// here needs the same change there and in kFields.
std::string lineOf(const std::string& serial, const KnownRecordings::Entry& e)
{
    const KnownRecordings::Identity& i = e.identity;
    const KnownRecordings::Description& d = e.description;
    std::ostringstream out;
    out << toHex(serial);
    // The casts give the braced list one element type, which the loop needs.
    for (long long v : {static_cast<long long>(i.timeBaseSeconds), static_cast<long long>(i.startOffsetSeconds),
                        static_cast<long long>(i.stopOffsetSeconds), static_cast<long long>(i.ledFlashCount),
                        static_cast<long long>(i.startSector), static_cast<long long>(i.stopSector),
                        static_cast<long long>(d.sampleRate), static_cast<long long>(d.bitResolution),
                        static_cast<long long>(d.rangeCode), static_cast<long long>(d.compression),
                        static_cast<long long>(d.dataLayout), static_cast<long long>(d.extendedPayload ? 1 : 0),
                        static_cast<long long>(d.payloadBytesPerSector), static_cast<long long>(d.setupNumber),
                        static_cast<long long>(d.startMode), static_cast<long long>(d.setupStartOffsetSeconds),
                        static_cast<long long>(d.setupDurationBlocks)})
        out << kSeparator << v;
    out << kSeparator << toHex(d.fileCode);
    return out.str();
}
}  // namespace

KnownRecordings::Identity KnownRecordings::identityOf(const DatxHeader& header)
{
    return {header.timeBaseSeconds, header.startOffsetSeconds, header.stopOffsetSeconds,
            header.ledFlashCount,   header.startSector,        header.stopSector};
}

// Must cover the same fields as describe(): restore() compares two descriptions made here and then
// writes one back through describe().
KnownRecordings::Description KnownRecordings::descriptionOf(const DatxHeader& header)
{
    Description d;
    d.sampleRate = header.sampleRate;
    d.bitResolution = header.bitResolution;
    d.rangeCode = header.rangeCode;
    d.compression = header.compression;
    d.dataLayout = header.dataLayout;
    d.extendedPayload = header.extendedPayload;
    d.payloadBytesPerSector = header.payloadBytesPerSector;
    d.setupNumber = header.setupNumber;
    d.startMode = header.startMode;
    d.setupStartOffsetSeconds = header.setupStartOffsetSeconds;
    d.setupDurationBlocks = header.setupDurationBlocks;
    d.fileCode = header.fileCode;
    return d;
}

void KnownRecordings::setFolder(const std::string& folder)
{
    std::lock_guard lock(mutex_);
    folder_ = folder;
    // Drops what was remembered in memory while no folder was set; those entries are not carried
    // into the new folder's file.
    entries_.clear();
    // Read once now, so that lines it cannot read are said when the program starts.
    if (!folder_.empty())
        read((std::filesystem::path(folder_) / kFileName).string(), true);
}

// Holds one entry per serial, so a newer recording replaces the older one. Returns false if the
// lock can't be taken or the file can't be written.
bool KnownRecordings::remember(const std::string& serial, const DatxHeader& header)
{
    std::lock_guard lock(mutex_);
    const Entry entry{identityOf(header), descriptionOf(header)};
    if (folder_.empty()) {
        entries_[serial] = entry;
        return true;
    }
    // One program at a time reads the file and writes it back with its note: a note another
    // program made since this one last read the file is kept.
    const std::filesystem::path lockPath = std::filesystem::path(folder_) / (std::string(kFileName) + kLockSuffix);
    std::optional<boost::interprocess::file_lock> between;
    try {
        // file_lock opens an existing file and throws if there is none. Append mode creates it
        // without emptying one that is already there.
        std::ofstream(lockPath, std::ios::app).close();
        between.emplace(lockPath.string().c_str());
        // Waits until another program holding the lock lets go. It works between processes, not
        // between threads, so mutex_ is needed as well.
        between->lock();
    } catch (const boost::interprocess::interprocess_exception& e) {
        KIVLOG(WARNING) << "Known recordings: cannot write " << (std::filesystem::path(folder_) / kFileName).string()
                        << ": cannot take its lock " << lockPath.string() << " (" << e.what() << ")";
        return false;
    }
    Entries entries = read((std::filesystem::path(folder_) / kFileName).string());
    entries[serial] = entry;
    const bool written = write(entries);
    // Released only after write() has renamed the new file into place, so the next program reads a
    // list that includes this note. The lock file itself stays on disk, since programs must all
    // lock the same file.
    between->unlock();
    return written;
}

// Takes no lock itself; its callers already hold mutex_.
KnownRecordings::Entries KnownRecordings::current() const
{
    if (folder_.empty())
        return entries_;
    return read((std::filesystem::path(folder_) / kFileName).string());
}

// Overwrites the header's description with the noted one and returns what the header said before.
// nullopt means the header was left untouched: unknown serial, another recording, or nothing to
// change.
std::optional<KnownRecordings::Description> KnownRecordings::restore(const std::string& serial,
                                                                      DatxHeader& header) const
{
    std::lock_guard lock(mutex_);
    const Entries entries = current();
    const auto known = entries.find(serial);
    // All six identity numbers must match, as the same logger may since have made another
    // recording.
    if (known == entries.end() || known->second.identity != identityOf(header))
        return std::nullopt;
    // Taken before describe() overwrites these fields, as it is the value returned.
    const Description told = descriptionOf(header);
    const Description& made = known->second.description;
    if (told == made)
        return std::nullopt;
    describe(header, made);
    return told;
}

void KnownRecordings::describe(DatxHeader& header, const Description& made)
{
    header.sampleRate = made.sampleRate;
    header.bitResolution = made.bitResolution;
    header.rangeCode = made.rangeCode;
    header.compression = made.compression;
    header.dataLayout = made.dataLayout;
    header.extendedPayload = made.extendedPayload;
    header.payloadBytesPerSector = made.payloadBytesPerSector;
    header.setupNumber = made.setupNumber;
    header.startMode = made.startMode;
    header.setupStartOffsetSeconds = made.setupStartOffsetSeconds;
    header.setupDurationBlocks = made.setupDurationBlocks;
    header.fileCode = made.fileCode;
    // A stop time made from the flash count depends on the rate.
    if (header.stopTimeDerived)
        header.setStopTimeFromLedFlashes();
    // Runs last, when the restored fields and any new stop time are in place.
    header.updateSampleCount();
}

// Matches on serial and the two sectors alone, for a caller that has no header to compare;
// restore() asks for the full identity.
std::optional<KnownRecordings::Description> KnownRecordings::madeInSectors(const std::string& serial,
                                                                           std::uint32_t start, std::uint32_t stop) const
{
    std::lock_guard lock(mutex_);
    const Entries entries = current();
    const auto known = entries.find(serial);
    if (known == entries.end() || known->second.identity.startSector != start ||
        known->second.identity.stopSector != stop)
        return std::nullopt;
    return known->second.description;
}

// Compares nothing but the serial; whether the entry belongs to the recording at hand is left to
// the caller.
std::optional<KnownRecordings::Entry> KnownRecordings::entryOf(const std::string& serial) const
{
    std::lock_guard lock(mutex_);
    const Entries entries = current();
    const auto known = entries.find(serial);
    if (known == entries.end())
        return std::nullopt;
    return known->second;
}

// A missing file is an empty list and is not logged. sayUnread controls only the message about
// skipped lines, so that lookups need not repeat it.
KnownRecordings::Entries KnownRecordings::read(const std::string& file, bool sayUnread)
{
    Entries entries;
    const std::filesystem::path path(file);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return entries;
    std::ifstream in(path);
    if (!in) {
        KIVLOG(WARNING) << "Known recordings: cannot read " << path.string();
        return entries;
    }
    int skipped = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        // If a serial appears on two lines, the later one wins.
        if (const auto parsed = parseLine(line))
            entries[parsed->first] = parsed->second;
        else
            ++skipped;
    }
    if (skipped > 0 && sayUnread)
        KIVLOG(WARNING) << "Known recordings: " << skipped << " line(s) of " << path.string()
                        << " could not be read and were left out";
    return entries;
}

// Expects the caller to hold mutex_ and the lock file: the temporary name is fixed, so two writers
// at once would write into the same file.
bool KnownRecordings::write(const Entries& entries) const
{
    const std::filesystem::path path = std::filesystem::path(folder_) / kFileName;
    const std::filesystem::path temporary = path.string() + kTemporarySuffix;
    {
        // The enclosing block closes the stream before the rename, which Windows may refuse for an
        // open file.
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [serial, entry] : entries)
            out << lineOf(serial, entry) << '\n';
        // Pushes buffered text out so that a full disk shows up in the test below, before the old
        // file is replaced.
        out.flush();
        if (!out) {
            KIVLOG(WARNING) << "Known recordings: cannot write " << temporary.string();
            std::error_code ec;
            // remove() would also delete an empty directory that happens to have this name.
            if (!std::filesystem::is_directory(temporary, ec))
                std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    // Replaces the old file in one step. Lookups don't take the lock file, so they depend on never
    // meeting a half-written list under the real name.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        KIVLOG(WARNING) << "Known recordings: cannot write " << path.string() << ": " << ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace kiv
