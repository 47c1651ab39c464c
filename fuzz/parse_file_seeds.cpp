// Writes the seed corpus of parse_file_fuzzer into the folder given as argument: recordings
// of several device codes written by the parser itself, legacy files with a header block, and
// legacy files with ".cfg" texts, and Axivity ".cwa" files (one of three dozen blocks).
#include "core/parse/DatxFileParser.h"
#include "fuzz/ParseFileInput.h"
#include "tests/core/parse/CwaFixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

using kiv::fuzz::InputKind;

// Fills the header of a short recording by hand, as the parser would otherwise have done from a
// file. Only the device type, the device code and the payload form differ between seeds; the rest
// is fixed, so the corpus is reproducible.
kiv::DatxHeader recordingHeader(int deviceType, int deviceCode, bool extended)
{
    kiv::DatxHeader h;
    h.deviceType = deviceType;
    h.deviceCode = deviceCode;
    h.serialKnown = true;
    h.serialDigits = {1, 2, 3, 4, 5};
    h.firmwareVersion = 950;
    h.versionText = "v8.11.5.93";
    h.parseVersionString();
    h.sampleRate = 20;
    h.bitResolution = 10;
    h.rangeCode = 1;
    // Device code 0, used by the "single_axis" seed, is the one case with layout 1.
    h.dataLayout = deviceCode == 0 ? 1 : 3;
    h.extendedPayload = extended;
    h.ledFlashCount = 50;
    h.ledFlashCountValid = true;
    // Start and stop are 160 seconds apart, which keeps the recording small.
    h.startDateTime = kiv::DateTime(2021, 3, 7, 9, 5, 1);
    h.stopDateTime = kiv::DateTime(2021, 3, 7, 9, 7, 41);
    h.startMode = 1;
    h.stopReason = 64;
    h.stopSector = 3;
    // Extended sectors carry 12 payload bytes fewer than plain ones.
    h.payloadBytesPerSector = extended ? 240 : 252;
    h.setupHistoryBlock.assign(256, 0);
    h.setupHistoryBlock[64] = 1;
    h.setupHistoryBlock[65] = 0x40;
    h.updateSampleCount();
    return h;
}

// Fills a parser as if it had read a recording, lets it write the file and returns the bytes. A
// failed write gives an empty string, which main would turn into a seed holding only the kind
// byte.
std::string writtenRecording(const std::filesystem::path& scratch, const kiv::DatxHeader& header,
                             std::size_t sectionLength)
{
    kiv::DatxFileParser parser;
    // The header goes in before createDataSection, which takes no arguments and has only the
    // parser's own state to go by.
    parser.getHeader() = header;
    parser.createDataSection();
    for (std::size_t i = 0; i < sectionLength; ++i) {
        // Because 13 is odd, each run of 256 bytes holds every byte value once; the cast wraps, so
        // i = 20 gives 260 - 256 = 4.
        parser.getDataSection().rawData.push_back(static_cast<std::uint8_t>(i * 13));
    }
    kiv::DatxSensorData& sensors = parser.getSensorData();
    // Four records at positions 0, 12, 24 and 36, each with one battery value and one temperature.
    // Magnetometer and barometer samples are added only for the extended payload.
    for (std::uint32_t i = 0; i < 4; ++i) {
        sensors.addBatteryRecord(i * 12, i, true);
        sensors.addBatteryValue(180);
        if (header.extendedPayload) {
            sensors.addMagnetometerSample(10, -20, 30);
            sensors.addBarometerSample(1013, 64);
        }
        sensors.temperatureValue.push_back(400);
    }
    // Every recording uses the same scratch name, so the file has to be read back before the next
    // call overwrites it.
    if (!parser.writeDatxFile(scratch.string() + "/", "seed")) {
        return {};
    }
    std::ifstream in(scratch / "seed.datx", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Turns line numbers, counted from 1, into text, with a blank line for each number not in the map:
// {2: "a"} becomes an empty line and then "a". An empty map gives an empty text.
std::string configText(const std::map<int, std::string>& lines)
{
    std::string out;
    const int last = lines.empty() ? 0 : lines.rbegin()->first;
    for (int n = 1; n <= last; ++n) {
        const auto it = lines.find(n);
        out += (it == lines.end() ? std::string() : it->second) + "\n";
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    std::filesystem::create_directories(corpus);
    // Lies inside the corpus folder, so it must be removed before the program ends or it would
    // stay among the seeds.
    const std::filesystem::path scratch = corpus / ".scratch";
    std::filesystem::create_directories(scratch);

    // Seeds are gathered by name and written at the end; a repeated name would replace the earlier
    // seed.
    std::map<std::string, std::string> seeds;
    const struct {
        const char* name;
        int type, code;
        bool extended;
        // Bytes of raw data section; "empty" covers a recording with none at all.
        std::size_t length;
    } recordings[] = {
        {"mk4plus", 9, 18, true, 3 * 256}, {"mk4", 4, 16, false, 3 * 256}, {"roq3s", 4, 41, false, 64},
        {"kiv8", 8, 8, false, 512},         {"roq8", 9, 81, false, 256},   {"kinetor", 9, 82, false, 256},
        {"roq2", 4, 2, false, 32},          {"single_axis", 0, 0, false, 300}, {"empty", 9, 18, false, 0},
    };
    for (const auto& r : recordings) {
        const std::string file = writtenRecording(scratch, recordingHeader(r.type, r.code, r.extended), r.length);
        seeds[std::string("datx_") + r.name] = kiv::fuzz::joinInput(InputKind::Datx, "", file);
        // The ".dat" variant is the same file without its 1024th byte, so 1500 bytes become 1499
        // and all that follows moves up by one. Files of 1024 bytes or less get no such variant.
        if (file.size() > 1024) {
            seeds[std::string("dat_") + r.name] =
                kiv::fuzz::joinInput(InputKind::Dat, "", file.substr(0, 1023) + file.substr(1024));
        }
    }
    const std::string data(600, '\x55');
    // Keys are line numbers of the ".cfg" text. The highest here is 37, so configText writes 37
    // lines and leaves the unlisted ones blank.
    const std::map<int, std::string> threeAxes = {{5, "22"},  {6, "250"}, {13, "7"},  {14, "10"}, {15, "20"},
                                                  {16, "1"},  {17, "6"},  {18, "11"}, {19, "21"}, {20, "2"},
                                                  {21, "6"},  {22, "30"}, {23, "31"}, {27, "15"}, {28, "15"},
                                                  {33, "9"},  {34, "1"},  {35, "2"},  {36, "3"},  {37, "3"}};
    const std::map<int, std::string> singleAxis = {{13, "1"}, {14, "8"}, {16, "3"}, {17, "4"}, {27, "20"},
                                                   {28, "20"}, {33, "8"}, {36, "7"}};
    // The text is far shorter than the 65535 bytes that the two length bytes can express, so
    // splitInput gets it back whole, followed by 1200 data bytes.
    seeds["cfg_three_axes"] = kiv::fuzz::joinInput(InputKind::DatWithConfig, configText(threeAxes), data + data);
    seeds["cfg_single_axis"] = kiv::fuzz::joinInput(InputKind::DatWithConfig, configText(singleAxis), data + data);

    // ".cwa": a few blocks 1.2 s apart with moving and resting samples; a first block whose
    // sample count overstates what 512 bytes hold; stamps outside the valid years.
    auto cwaFile = [](std::uint16_t firstCount, int year) {
        std::vector<std::vector<std::uint8_t>> parts = {kiv::test::cwaHeader()};
        for (int b = 0; b < 4; ++b) {
            kiv::test::CwaBlockFields fields;
            // The whole seconds go into the time and the fraction into the negative offset: block
            // 3 has second 3 and offset -60, for 3.6 s.
            fields.time = kiv::test::cwaTime(year, 5, 6, 7, 8, b + b / 5);
            fields.offset = static_cast<std::int16_t>(-(b * 20 % 100));
            // Only the first block takes the count passed in; 9000 makes the overstated one, while
            // the others keep 120.
            fields.count = b == 0 ? firstCount : 120;
            parts.push_back(kiv::test::cwaBlock(fields, [b](std::size_t i) {
                // Odd blocks rest at one constant sample. In even blocks the first axis climbs by
                // 3 per sample, from -180 to 177 over 120 samples.
                return b % 2 ? kiv::test::cwaSample(0, 0, 128) : kiv::test::cwaSample(static_cast<int>(i) * 3 - 180, 40, 200, 1);
            }));
        }
        return kiv::test::joinBytes(parts);
    };
    // Three dozen blocks, so that mutations reach the timeline: a pause of three minutes in
    // the middle, one block stamped years on, one with rate code 0, and drift (blocks of 1210 ms
    // against 1200 nominal).
    auto longCwaFile = [] {
        std::vector<std::vector<std::uint8_t>> parts = {kiv::test::cwaHeader()};
        for (int b = 0; b < 36; ++b) {
            // Block 18 is the first after the pause: 1210 * 18 + 180000 = 201780 ms, which becomes
            // minute 11, second 21 and offset -78. The last block is at 222350 ms, so the minutes
            // stay below 60 and the hour needs no carry.
            const std::int64_t ms = 1210 * std::int64_t{b} + (b >= 18 ? 180'000 : 0);
            const std::int64_t second = ms / 1000;
            kiv::test::CwaBlockFields fields;
            // Block 25 alone jumps ten years ahead; the blocks on both sides of it stay in 2021.
            fields.time = kiv::test::cwaTime(b == 25 ? 2031 : 2021, 5, 6, 7, 8 + static_cast<int>(second / 60),
                                             static_cast<int>(second % 60));
            fields.offset = static_cast<std::int16_t>(-(ms % 1000) / 10);
            fields.rateCode = b == 30 ? 0 : 0x4A;
            parts.push_back(kiv::test::cwaBlock(fields, [b](std::size_t i) {
                // Three moving blocks alternate with three resting ones. Adding b to the second
                // axis makes the moving blocks differ from each other.
                return b % 6 < 3 ? kiv::test::cwaSample(static_cast<int>(i % 7) * 40 - 120, 40 + b, 200)
                                 : kiv::test::cwaSample(2, 0, 128);
            }));
        }
        return kiv::test::joinBytes(parts);
    };
    seeds["cwa_pause_and_outliers"] = kiv::fuzz::joinInput(InputKind::Cwa, "", longCwaFile());
    seeds["cwa_blocks"] = kiv::fuzz::joinInput(InputKind::Cwa, "", cwaFile(120, 2021));
    seeds["cwa_overstated_count"] = kiv::fuzz::joinInput(InputKind::Cwa, "", cwaFile(9000, 2021));
    seeds["cwa_invalid_years"] = kiv::fuzz::joinInput(InputKind::Cwa, "", cwaFile(120, 2035));

    // All recordings are in memory by now, so the scratch folder can go before the seeds are
    // written.
    std::filesystem::remove_all(scratch);
    for (const auto& [name, content] : seeds) {
        // Seeds of the same name from an earlier run are overwritten; other files in the corpus
        // folder are left alone.
        std::ofstream(corpus / ("seed_" + name), std::ios::binary) << content;
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), corpus.string().c_str());
    return 0;
}
