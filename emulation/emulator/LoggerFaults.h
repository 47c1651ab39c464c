#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "platform/clock/Clock.h"

namespace kiv::emulator {

// Misbehaviour a test can ask of an emulated logger.
struct LoggerFaults {
    bool silent = false;                   // ignores every byte the host sends
    platform::Clock::duration replyDelay{};  // every reply leaves this late
    // The last byte of every reply of two or more bytes leaves this long after the others
    // (a logger that looks the last value up before it sends it).
    platform::Clock::duration lastByteDelay{};
    // Falls silent for good at the first request of this command byte (a logger that stops
    // answering in the middle of a sequence); the request itself goes unanswered.
    std::optional<std::uint8_t> silentFromCommand;
    // A parameter block written with "KIVTf" does not take: "g" still reads the old one
    // (a logger whose memory write fails).
    bool parameterWritesIgnored = false;
    // The echo of the start block comes back with its first byte changed (a logger that
    // stored something else than it was sent).
    bool startBlockEchoGarbled = false;
    // Streaming stops for good after this many sectors of a request.
    std::optional<std::uint32_t> stopStreamingAfterSectors;
    // The next reply to `command` leaves with only its first `keep` bytes and the rest is never
    // sent (a reply torn on the line); the switch then clears itself, so later replies are whole.
    struct CutReply {
        std::uint8_t command;
        std::size_t keep;
    };
    std::optional<CutReply> cutReplyOnce;
    // The stop-sector replies ("j", and "i" as the sector after it) name this sector whatever
    // the memory holds (a logger whose bookkeeping is corrupt).
    std::optional<std::uint32_t> reportedStopSector;
    // The last byte of the next `replies` replies to `command` leaves `delay` after the others
    // (a logger that stalls before the end of one answer); later replies are on time again.
    struct LateLastByte {
        std::uint8_t command;
        platform::Clock::duration delay;
        int replies = 1;
    };
    std::optional<LateLastByte> lateLastByte;
    // Byte `at` of the next `replies` replies to `command` reaches the host as `value` (noise on
    // the line: the reply is whole, but one byte of it is wrong); the first `skip` replies to
    // `command` go out whole before them, and the garbled ones come `apart` replies apart (1: one
    // after another). A `sequence` that is not empty says instead, reply by reply after the
    // skipped ones, what byte `at` reaches the host as (none: that reply is whole).
    struct GarbleReply {
        std::uint8_t command;
        std::size_t at;
        std::uint8_t value;
        int replies = 1;
        int skip = 0;
        int apart = 1;
        std::deque<std::optional<std::uint8_t>> sequence{};
        // The values are XORed into byte `at` rather than put in its place: the byte is always
        // wrong, whatever the reply held (a value put in place may happen to be the right one).
        bool flip = false;
    };
    std::optional<GarbleReply> garbleReply;
    // More garbles, each running as garbleReply does, side by side: of other commands or other
    // bytes of one reply (noise that hits a line again and again). A garble leaves the list once
    // it has been used up; two that hit the same byte of one reply both change it, in turn.
    std::vector<GarbleReply> garbleReplies;
    // The last byte of the next replies to `command` leaves late, reply k by `delays[k]` (a
    // logger that stalls again and again, each time for another while); the switch clears
    // itself once every delay has been used.
    struct LateLastBytes {
        std::uint8_t command;
        std::vector<platform::Clock::duration> delays;
    };
    std::optional<LateLastBytes> lateLastBytes;
    // Every reply to a command of the map takes at least that long from its question, as behind a
    // hub that holds the line up (the logger's own reply time counts where it is longer).
    std::map<std::uint8_t, platform::Clock::duration> replyTimes;
    // One byte of `value` reaches the host just before sector `beforeSector` of the next stream
    // (counted from the stream's first sector), and every byte after it one place late: a stray
    // byte on the line, or the late tail of an earlier reply that the host's purge did not catch.
    struct StrayStreamByte {
        std::uint32_t beforeSector = 0;
        std::uint8_t value = 0;
    };
    std::optional<StrayStreamByte> strayStreamByte;
    // A stream that slips inside and comes back into step: byte `lostAt` of sector `lostIn`
    // never reaches the host, and a byte of `value` reaches it just before byte `gainedAt` of
    // sector `gainedIn` (sectors counted from the stream's first, bytes in the logger's sector).
    // The sectors between arrive one byte off while the stream's length comes out right. The
    // gained byte may come first, and both may fall in one sector.
    struct StreamSlip {
        std::uint32_t lostIn = 0;
        std::size_t lostAt = 0;
        std::uint32_t gainedIn = 0;
        std::size_t gainedAt = 0;
        std::uint8_t value = 0x5A;
    };
    // One slip per stream the host asks for, taken in order as streams start (a line that slips
    // again when the host reads the recording a second time).
    std::deque<StreamSlip> streamSlips;
    // What the line does to each stream the host asks for in turn (one started on a request byte
    // garbled into being takes none): the first entry to the first stream requested, the second
    // to the second (the recording read again), and so on; an entry without faults
    // leaves its stream whole, so that a later read can go wrong after a clean one. Taken
    // besides the faults above.
    struct StreamFaults {
        std::optional<StreamSlip> slip;
        std::optional<StrayStreamByte> stray;
        // The stream stops for good after this many sectors (a line that falls silent).
        std::optional<std::uint32_t> stopAfterSectors;
    };
    std::deque<StreamFaults> streamFaults;
    // Noise on the line towards the logger: byte `at` of those the host writes to the logger's
    // port while it is plugged in (counted from 1) reaches it with `flip` XORed into it, or not
    // at all when `flip` is 0.
    struct HostByte {
        std::uint32_t at = 1;
        std::uint8_t flip = 0;
        // Not garbled where the logger takes it as a command and the garble would make it one
        // that writes to the logger.
        bool sparesWrites = false;
    };
    std::vector<HostByte> hostBytes;
    // Noise on the next parameter block the host writes, wherever it comes among the bytes: its
    // byte `at` (from 0) reaches the logger with `flip` XORed into it.
    struct BlockByte {
        std::size_t at = 0;
        std::uint8_t flip = 0;
    };
    std::optional<BlockByte> blockByte;
    // The commit bytes of this many set-ups in a row never reach the logger: the start block is
    // echoed, and the logger takes no commit (noise that meets the commit wherever it falls).
    int commitsLost = 0;
    // Those commits are lost only where the logger would show no sign of one: it does not count
    // its set-ups at the commit, tells no recording's offsets that a commit would make it forget,
    // and shows the start it is sent whether committed or not (at once, or it held it already).
    bool commitsLostWhereNothingShows = false;
    // The next this many downloaded marks never reach the logger (noise that meets the mark, which
    // has no reply): it keeps the mark it had.
    int downloadedMarksLost = 0;
    // Bytes that reach the host `delay` after the logger took request `request` (counted from 1)
    // of `command`, whatever else goes on the line meanwhile: stale bytes that come between one
    // job and the next, or among the replies of the next.
    struct NoiseAfterRequest {
        std::uint8_t command = 0;
        std::uint32_t request = 1;
        platform::Clock::duration delay{};
        std::vector<std::uint8_t> bytes;
        // A byte like the last one of the reply to that request comes first, and `bytes` after it
        // (a logger that sends the end of a reply again): taken from the reply as the logger means
        // it, whatever the line does to it. No reply to that request, no noise.
        bool likeLastReplyByte = false;
    };
    std::vector<NoiseAfterRequest> noiseAfterRequests;
};

}  // namespace kiv::emulator
