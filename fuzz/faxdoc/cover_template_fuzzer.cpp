// Fuzzes the cover template reader: any bytes must read without a fault, and the elements read
// must survive being written and read again unchanged.
#include "coverelement.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<CoverElement> elements = ReadCoverElements(data, size);
    const std::vector<std::uint8_t> written = WriteCoverElements(elements);
    if (ReadCoverElements(written.data(), written.size()) != elements)
        std::abort();
    return 0;
}
