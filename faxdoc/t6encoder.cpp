#include "t6encoder.h"

#include "t4tables.h"

namespace {

// Appends codes most significant bit first.
class MsbBitWriter
{
public:
    explicit MsbBitWriter(std::vector<std::uint8_t> &out) : m_out(out) { }

    void put(std::uint32_t bits, unsigned length)
    {
        m_acc = (m_acc << length) | (bits & ((1u << length) - 1));
        m_count += length;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.push_back(static_cast<std::uint8_t>(m_acc >> m_count));
        }
    }
    void put(T4Code code) { put(code.bits, code.length); }

    void putRun(int colour, unsigned run)
    {
        const T4Code *terminating = colour ? kT4BlackTerminating : kT4WhiteTerminating;
        const T4Code *makeUp = colour ? kT4BlackMakeUp : kT4WhiteMakeUp;
        while (run > kT4MaxMakeUp) {
            put(makeUp[kT4MakeUpCount - 1]);
            run -= kT4MaxMakeUp;
        }
        if (run >= 64)
            put(makeUp[run / 64 - 1]);
        put(terminating[run % 64]);
    }

    void flush()
    {
        if (m_count > 0)
            m_out.push_back(static_cast<std::uint8_t>(m_acc << (8 - m_count)));
        m_count = 0;
    }

private:
    std::vector<std::uint8_t> &m_out;
    std::uint64_t m_acc = 0;
    unsigned m_count = 0;
};

// The changing elements of a line: positions where the colour differs from the pixel to the
// left (the line starts white), followed by the width three times as a sentinel.
void changingElements(const std::uint8_t *line, int width, std::vector<int> &changes)
{
    changes.clear();
    int colour = 0;
    const int bytes = (width + 7) / 8;
    for (int b = 0; b < bytes; ++b) {
        const unsigned byte = line[b];
        // Whole bytes of the current colour are the common case.
        if (byte == (colour ? 0xFFu : 0x00u))
            continue;
        for (int bit = 0; bit < 8; ++bit) {
            const int x = b * 8 + bit;
            if (x >= width)
                break;
            const int pixel = (byte >> (7 - bit)) & 1;
            if (pixel != colour) {
                changes.push_back(x);
                colour = pixel;
            }
        }
    }
    changes.insert(changes.end(), 3, width);
}

constexpr T4Code kPass = { 0x1, 4 };
constexpr T4Code kHorizontal = { 0x1, 3 };
// Vertical modes for a1 - b1 = -3 .. 3.
constexpr T4Code kVertical[7] = { { 0x02, 7 }, { 0x02, 6 }, { 0x2, 3 }, { 0x1, 1 },
                                  { 0x3, 3 },  { 0x03, 6 }, { 0x03, 7 } };

} // namespace

std::vector<std::uint8_t> EncodeT6Page(const MonoBitmap &page)
{
    std::vector<std::uint8_t> out;
    out.reserve(page.bytesPerLine() * static_cast<std::size_t>(page.height()) / 16 + 16);
    MsbBitWriter writer(out);
    const int width = page.width();
    // The line above the first is white.
    std::vector<int> reference{ width, width, width };
    std::vector<int> coding;
    for (int y = 0; y < page.height(); ++y) {
        changingElements(page.scanLine(y), width, coding);
        int a0 = -1;
        int colour = 0;
        std::size_t ai = 0; // first coding change > a0
        std::size_t bi = 0; // search start in the reference line
        while (a0 < width) {
            while (coding[ai] <= a0 && coding[ai] < width)
                ++ai;
            const int a1 = coding[ai];
            // b1: the first change to the right of a0 into the colour opposite a0's; changes
            // into black have even indexes.
            while (reference[bi] <= a0 && reference[bi] < width)
                ++bi;
            if ((bi & 1) != static_cast<std::size_t>(colour) && reference[bi] < width)
                ++bi;
            const int b1 = reference[bi];
            const int b2 = reference[bi + 1];
            if (b2 < a1) {
                writer.put(kPass);
                a0 = b2;
            } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
                writer.put(kVertical[a1 - b1 + 3]);
                a0 = a1;
                colour ^= 1;
            } else {
                const int a2 = coding[ai + 1];
                writer.put(kHorizontal);
                writer.putRun(colour, static_cast<unsigned>(a1 - (a0 < 0 ? 0 : a0)));
                writer.putRun(colour ^ 1, static_cast<unsigned>(a2 - a1));
                a0 = a2;
            }
            // bi never has to move back: b1 only grows with a0.
            if (bi > 0)
                --bi;
        }
        reference.swap(coding);
    }
    // End of facsimile block: two EOLs.
    writer.put(kT4Eol);
    writer.put(kT4Eol);
    writer.flush();
    return out;
}
