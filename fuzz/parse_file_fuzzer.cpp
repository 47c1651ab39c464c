// Feeds arbitrary ".datx", ".dat", ".cfg" and ".cwa" files to the file parser, writes back what it
// accepted and validates it with MORA, as the verification does after every parse. Any crash,
// sanitizer report or escaping exception is a finding.
#include "core/parse/CwaBlock.h"
#include "core/parse/CwaFileHeader.h"
#include "core/parse/DatxDataSection_Accelerometer.h"
#include "core/parse/DatxFileParser.h"
#include "core/validate/DatxFileValidator.h"
#include "fuzz/ParseFileInput.h"
#include "tests/core/parse/CwaFixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Never freed: the clean-up at exit still needs it after static objects are gone.
const std::string& workFolder()
{
    static const std::string* folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kivfuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        auto* path = new std::string(pattern + "/");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(workFolder(), ec);
        });
        return path;
    }();
    return *folder;
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A mutated block almost never keeps its checksum, and would stop at that check; blocks
// that still carry their tag get a matching checksum so that mutations reach the decoding.
void sealCwaBlocks(std::string& data)
{
    constexpr std::size_t kHeader = kiv::CwaFileHeader::HEADER_BYTES;
    constexpr std::size_t kBlock = kiv::CwaBlock::BLOCK_BYTES;
    for (std::size_t at = kHeader; at + kBlock <= data.size(); at += kBlock) {
        if (data[at] == 'A' && data[at + 1] == 'X')
            kiv::test::sealCwaBlock(reinterpret_cast<std::uint8_t*>(data.data() + at), kBlock);
    }
}

// Recordings whose runs expand to many samples cost the validation time per sample and add
// nothing the smaller ones do not reach: they are left to the parse alone.
void validate(kiv::DatxFileParser& parser)
{
    constexpr std::uint32_t kMostValidatedSamples = 200000;
    if (parser.getDataSection().kind == kiv::DATX_SECTION_ACCELEROMETER &&
        static_cast<const kiv::DatxDataSection_Accelerometer&>(parser.getDataSection()).chunkList.totalSamples >
            kMostValidatedSamples) {
        return;
    }
    kiv::DatxFileValidator validator;
    validator.setValidationAlgorithm("MORA");
    validator.getAlgorithm().invertedWearCorrection = true;
    validator.doValidation(parser);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    using kiv::fuzz::InputKind;
    kiv::fuzz::ParseFileInput input = kiv::fuzz::splitInput(bytes, size);
    const std::string& folder = workFolder();
    const std::string extension = input.kind == InputKind::Datx  ? ".datx"
                                  : input.kind == InputKind::Cwa ? ".cwa"
                                                                 : ".dat";
    if (input.kind == InputKind::Cwa) {
        sealCwaBlocks(input.data);
    }
    std::filesystem::remove(folder + "input.cfg");
    writeFile(folder + "input" + extension, input.data);
    if (input.kind == InputKind::DatWithConfig) {
        writeFile(folder + "input.cfg", input.config);
    }

    kiv::DatxFileParser parser;
    parser.parseFile(folder, "input", extension);
    if (parser.getStatus() == kiv::DATX_STATUS_OK) {
        if (!parser.writeDatxFile(folder, "written")) {
            std::abort();
        }
        kiv::DatxFileParser reread;
        reread.parseFile(folder, "written", ".datx");
        validate(parser);
    }
    return 0;
}
