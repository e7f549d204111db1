#pragma once

#include "t4decoder.h"
#include "t4mr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Recodes the one-dimensional code of a page (MH, the form APF files keep) into two-dimensional
// code (MR) while it goes out: every line the MH code decodes to is coded again with
// T4MrEncoder. Lines keep the receiver's minimum scan-line length with zero fill bits after
// their code, as T4LinePacker does for MH lines. The MH code's own end of page (RTC) ends the
// decoding; finishPage() sends the MR one.
class T4MrTranscoder : private T4PageDecoder::LineSink
{
public:
    // width: pixels per line on the line (lines of another width are cut or filled with white);
    // k: a 1-D line every k lines (2 at standard, 4 at fine resolution).
    T4MrTranscoder(unsigned width, unsigned k);

    // The fewest bits a line may take, from the start of its EOL to the start of the next one.
    void setMinimumLineBits(unsigned bits) { m_minimumLineBits = bits; }

    // Decodes MH code (line records or any pieces of a page) and appends the whole bytes of
    // MR code made so far; a line goes out once the EOL after it has been read.
    void add(const std::uint8_t *code, std::size_t size, std::vector<std::uint8_t> &out);
    // Appends the last byte, completed with zero bits (fill before the next EOL).
    void flush(std::vector<std::uint8_t> &out);
    // Ends the page: its last line, RTC, and the last byte.
    void finishPage(std::vector<std::uint8_t> &out);

    unsigned lines() const { return m_lines; }

private:
    void line(const std::uint8_t *data, std::size_t bytes) override;

    unsigned m_minimumLineBits = 0;
    unsigned m_lines = 0;
    T4PageDecoder m_decoder;
    T4MrEncoder m_encoder;
    T4BitWriter m_writer;
    std::vector<std::uint8_t> m_raster;
};
