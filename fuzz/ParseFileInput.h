#pragma once
// How one fuzz input of parse_file_fuzzer becomes files on disk:
//   byte 0        kind: 0 ".datx", 1 ".dat", 2 ".dat" with a ".cfg" file, 3 ".cwa" (others: modulo 4)
//   kind 2 only:  bytes 1-2 length L of the ".cfg" text (little-endian, cut to what is there),
//                 then L bytes of ".cfg" text
//   the rest      the data file
// The seed writer builds its inputs with the same layout.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kiv::fuzz {

enum class InputKind : std::uint8_t { Datx = 0, Dat = 1, DatWithConfig = 2, Cwa = 3 };
constexpr std::uint8_t kInputKinds = 4;

struct ParseFileInput {
    InputKind kind = InputKind::Datx;
    std::string config;
    std::string data;
};

inline ParseFileInput splitInput(const std::uint8_t* bytes, std::size_t size)
{
    ParseFileInput input;
    if (size == 0) {
        return input;
    }
    input.kind = static_cast<InputKind>(bytes[0] % kInputKinds);
    std::size_t at = 1;
    if (input.kind == InputKind::DatWithConfig && size >= 3) {
        const std::size_t wanted = bytes[1] | (std::size_t{bytes[2]} << 8);
        at = 3;
        const std::size_t length = std::min(wanted, size - at);
        input.config.assign(reinterpret_cast<const char*>(bytes + at), length);
        at += length;
    }
    input.data.assign(reinterpret_cast<const char*>(bytes + std::min(at, size)), size - std::min(at, size));
    return input;
}

inline std::string joinInput(InputKind kind, const std::string& config, const std::string& data)
{
    std::string out(1, static_cast<char>(kind));
    if (kind == InputKind::DatWithConfig) {
        out.push_back(static_cast<char>(config.size() & 0xFF));
        out.push_back(static_cast<char>((config.size() >> 8) & 0xFF));
        out += config;
    }
    return out + data;
}

}  // namespace kiv::fuzz
