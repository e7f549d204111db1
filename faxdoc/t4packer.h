#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Packs coded scan-line records bit-tight for the line: each line's EOL follows the last code of
// the line before it directly, without the fill bits that byte-aligned records carry (the zero
// bits before a byte-aligned EOL and after the last code). Zero fill bits are added only where a
// line would otherwise be shorter than the receiver's minimum scan-line length.
//
// A record in the usual form (fill bits, EOL, the codes of a line 1728 or 2048 pixels wide, zero
// bits) loses its fill; any other record goes out unchanged, starting on a byte boundary, so that
// a receiver reads it exactly as it would have read the record on its own. Bits are packed least
// significant first, as in APF files and the modem's page data.
class T4LinePacker
{
public:
    // The fewest bits a line may take on the line, from the start of its EOL to the start of
    // the next one (0: no minimum).
    void setMinimumLineBits(unsigned bits) { m_minimumLineBits = bits; }

    // Appends the finished bytes of `record` to `out`; up to 7 bits stay pending.
    void addLine(const std::uint8_t *record, std::size_t size, std::vector<std::uint8_t> &out);
    // Appends bytes as they are, after completing a pending byte with zero bits.
    void addBytes(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &out);
    // Completes a pending byte with zero bits and appends it.
    void flush(std::vector<std::uint8_t> &out);

private:
    void putBits(const std::uint8_t *data, std::size_t from, std::size_t to,
                 std::vector<std::uint8_t> &out);
    void putZeros(std::size_t count, std::vector<std::uint8_t> &out);
    void putEol(std::vector<std::uint8_t> &out);

    unsigned m_minimumLineBits = 0;
    bool m_afterUnchanged = false; // the last record went out unchanged
    std::uint32_t m_pending = 0; // bits not yet a whole byte, the first in bit 0
    unsigned m_pendingCount = 0;
};

// The bit position just after the EOL that starts `record` (any number of zero bits, at least
// eleven, then a 1 bit), or 0 when the record does not start with an EOL.
std::size_t T4EolEnd(const std::uint8_t *record, std::size_t size);
// The bit position just after the code of the scan line that starts at bit `from`: runs of 1728
// or 2048 pixels in all, white first, colours alternating, the last a terminating code. 0 when
// the codes from `from` make no such line.
std::size_t T4LineCodeEnd(const std::uint8_t *record, std::size_t size, std::size_t from);
