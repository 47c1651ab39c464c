// Kept apart from the other helpers: the locale generator header is slow to compile.
#include "core/parse/Utilities.h"

#include <boost/locale/generator.hpp>

#include <locale>

namespace kiv {

void initGlobalLocale()
{
    boost::locale::generator generator;
    std::locale::global(generator(""));
}

}  // namespace kiv
