// Fuzzes the packing of scan-line records for the line: any records must pack without a fault,
// and records that start with an EOL, as line records do, must decode exactly as they do when
// they go out whole, one after the other, each padded to the minimum line length.
#include "t4decoder.h"
#include "t4packer.h"

#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> Decode(const Bytes &code)
{
    return DecodeT4Lines(code.data(), code.size());
}

} // namespace

// Input: a byte for the minimum line length (x 4 bits), then records, each a length byte and
// that many bytes. Records get a byte-aligned EOL in front when the length byte is odd.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    T4LinePacker packer;
    packer.setMinimumLineBits(data[0] * 4u);
    std::size_t at = 1;
    Bytes packed;
    Bytes aligned;
    bool allStartWithEol = true;
    const std::size_t minimumBytes = (data[0] * 4u + 7) / 8;
    while (at < size) {
        const std::size_t length = data[at++];
        Bytes record;
        if (length & 1)
            record = { 0x00, 0x80 };
        const std::size_t take = length / 2 < size - at ? length / 2 : size - at;
        record.insert(record.end(), data + at, data + at + take);
        at += take;
        allStartWithEol = allStartWithEol && T4EolEnd(record.data(), record.size()) != 0;
        packer.addLine(record.data(), record.size(), packed);
        aligned.insert(aligned.end(), record.begin(), record.end());
        if (record.size() < minimumBytes)
            aligned.insert(aligned.end(), minimumBytes - record.size(), 0);
    }
    // Both end with an EOL so that the last line counts in both.
    const Bytes eol = { 0x00, 0x80 };
    packer.addLine(eol.data(), eol.size(), packed);
    packer.flush(packed);
    aligned.insert(aligned.end(), eol.begin(), eol.end());
    if (allStartWithEol && Decode(packed) != Decode(aligned))
        std::abort();
    return 0;
}
