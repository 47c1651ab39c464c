#pragma once
// Buffers of a week-long recording run to tens of megabytes. Touching them page by page
// costs a page fault per 4 KiB, which on a loaded or virtual machine can outweigh the
// decoding itself; asking for huge pages before the first touch makes that one fault per
// 2 MiB. Only a hint: where the system has no such pages nothing changes.

#include <cstddef>
#include <vector>

namespace kiv {

void adviseHugePages(const void* start, std::size_t bytes);

// Reserves room for `count` elements and gives the fresh room the hint before it is touched.
template <typename T>
void reserveWithHugePages(std::vector<T>& buffer, std::size_t count)
{
    if (count <= buffer.capacity())
        return;
    buffer.reserve(count);
    adviseHugePages(buffer.data() + buffer.size(), (buffer.capacity() - buffer.size()) * sizeof(T));
}

}  // namespace kiv
