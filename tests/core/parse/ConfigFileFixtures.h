#pragma once
// Legacy ".cfg" text files made by code: line number -> text, every other line empty.

#include <map>
#include <string>

namespace kiv::test {

inline std::string configText(const std::map<int, std::string>& lines, const char* newline = "\n")
{
    int last = 0;
    for (const auto& [number, text] : lines) {
        last = std::max(last, number);
    }
    std::string out;
    for (int number = 1; number <= last; ++number) {
        const auto it = lines.find(number);
        out += (it != lines.end() ? it->second : std::string()) + newline;
    }
    return out;
}

// A three-axis recording of a model 9 variant 3 logger at 20 Hz, from 1995-06-01 10:20:30 to
// 1995-06-02 11:21:31.
inline std::map<int, std::string> threeAxisConfig()
{
    return {{5, "22"},  {6, "250"}, {13, "7"},  {14, "10"}, {15, "20"}, {16, "1"},  {17, "6"},
            {18, "11"}, {19, "21"}, {20, "2"},  {21, "6"},  {22, "30"}, {23, "31"}, {24, "0"},
            {25, "0"},  {26, "0"},  {27, "15"}, {28, "15"}, {33, "9"},  {34, "1"},  {35, "2"},
            {36, "3"},  {37, "3"}};
}

}  // namespace kiv::test
