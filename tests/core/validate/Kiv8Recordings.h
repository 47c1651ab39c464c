#pragma once
// A KIV8 logger's file made by code: two pages of records of 34 steps each (68 counted steps a
// record), 450 s from 2022-03-04 10:00.

#include <sstream>
#include <string>

#include "core/parse/DatxHeader.h"

namespace kiv::test {

inline std::string twoPageKiv8File()
{
    DatxHeader h;
    h.deviceType = 8;
    h.deviceCode = 8;
    h.sampleRate = 20;
    h.dataLayout = 3;
    h.startDateTime = DateTime(2022, 3, 4, 10, 0, 0);
    h.stopDateTime = DateTime(2022, 3, 4, 11, 0, 0);
    std::ostringstream out;
    h.write(out);
    const std::string page(256, '\x22');
    return out.str() + page + page + "tail";
}

}  // namespace kiv::test
