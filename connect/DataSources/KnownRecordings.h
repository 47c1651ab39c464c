#pragma once
// What the program knew of each logger's recording when it last began to set the logger up.
//
// A set-up writes the logger's parameter block before anything else, and the block is all a
// logger tells of how its recording was made: its rate, resolution, range and layout. A set-up
// that fails after the block was written (the logger pulled out, an echo that does not come back
// right) leaves the logger holding the recording it had under a block that describes the next
// one. Read with that block, the recording would be decoded and scaled wrong. Such a recording
// is read as it was made: with the description it had before the set-up began.
//
// A recording is known by its serial and by what no set-up changes: its start, its stop and its
// sectors. The record is kept in a file when a folder is given, written whole or not at all, so
// that a logger plugged in again after the program was restarted is read the same way. Programs
// that run side by side on one folder share it: each writes what it notes beside what the file
// holds then, one at a time, and each reads the file as it is now.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kiv {

class DatxHeader;

class KnownRecordings {
public:
    static constexpr const char* kFileName = "KnownRecordings.txt";

    // What identifies a recording on its logger, whatever a set-up does to the logger.
    struct Identity {
        std::uint32_t timeBaseSeconds = 0;
        std::uint32_t startOffsetSeconds = 0;
        std::uint32_t stopOffsetSeconds = 0;
        std::uint32_t ledFlashCount = 0;
        std::uint32_t startSector = 0;
        std::uint32_t stopSector = 0;
        bool operator==(const Identity&) const = default;
    };
    // What a set-up may change of how the logger describes its recording.
    struct Description {
        int sampleRate = 0;
        int bitResolution = 0;
        int rangeCode = -1;
        int compression = 0;
        int dataLayout = 0;
        bool extendedPayload = false;
        int payloadBytesPerSector = 0;
        int setupNumber = 0;
        int startMode = -1;
        std::uint32_t setupStartOffsetSeconds = 0;
        std::uint32_t setupDurationBlocks = 0;
        std::string fileCode;
        bool operator==(const Description&) const = default;
    };
    struct Entry {
        Identity identity;
        Description description;
    };

    // Keeps the record in `folder` (which ends in a separator), reading what it holds there.
    // An empty folder keeps it in memory only.
    void setFolder(const std::string& folder);

    // Notes how `header` describes the recording of logger `serial` before the logger is set up;
    // whether the note is stored (said in a warning when it is not).
    bool remember(const std::string& serial, const DatxHeader& header);
    // Where `header` describes the recording remembered for `serial`, gives it back the
    // description it had then; the description it had before when it differed, else none.
    std::optional<Description> restore(const std::string& serial, DatxHeader& header) const;

    std::optional<Entry> entryOf(const std::string& serial) const;
    // The description remembered for `serial`'s recording when it is the one in sectors `start`
    // to `stop`: what those sectors were filled with, before the rest of the recording's
    // information is read.
    std::optional<Description> madeInSectors(const std::string& serial, std::uint32_t start, std::uint32_t stop) const;
    // Gives `header` the description `made`.
    static void describe(DatxHeader& header, const Description& made);

    static Identity identityOf(const DatxHeader& header);
    static Description descriptionOf(const DatxHeader& header);

private:
    using Entries = std::map<std::string, Entry>;
    // The notes as the file holds them now (as this program holds them, without a folder).
    Entries current() const;
    // What the file at `path` holds; lines it cannot read are left out, and said when `sayUnread`.
    static Entries read(const std::string& path, bool sayUnread = false);
    // Writes `entries` whole in place of the file, or leaves it as it was; whether it did.
    bool write(const Entries& entries) const;

    mutable std::mutex mutex_;
    std::string folder_;
    Entries entries_;
};

}  // namespace kiv
