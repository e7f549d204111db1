#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Decoding of T.4 one-dimensional code packed least significant bit first.

// A decoding tree of one colour. Node 0 is the root; an inner node holds the children for a 0
// and a 1 bit (0 = no code continues there), a run leaf holds {-1, run}, the EOL leaf {-2, 0}.
// Nodes are numbered depth-first, the 0 branch first, so the node reached by eleven 0 bits is
// node 11; its 0 child is itself, which accepts any number of fill bits before an EOL.
struct T4DecodingTree
{
    static constexpr std::int32_t kRunLeaf = -1;
    static constexpr std::int32_t kEolLeaf = -2;
    std::vector<std::array<std::int32_t, 2>> nodes;
};
T4DecodingTree BuildDecodingTree(bool black);

// Decodes the coded lines of one page. Bytes go in with feed(), in pieces of any size; every
// line that decodes to exactly 1728 or 2048 pixels is handed to the sink as raster bytes (1 =
// black, leftmost pixel in the top bit, 216 or 256 bytes). The rules:
// - runs before the first EOL are ignored;
// - an EOL ends the line collected so far; a line of another width is dropped;
// - a bit string that is no code counts as a bad code; decoding resumes after the next 0 bit;
// - a run that would not fit into 4096 pixels is dropped;
// - the page ends at the third EOL in a row with no run between them.
class T4PageDecoder
{
public:
    class LineSink
    {
    public:
        virtual ~LineSink() = default;
        virtual void line(const std::uint8_t *data, std::size_t bytes) = 0;
    };

    static constexpr unsigned kMaxLinePixels = 4096;

    explicit T4PageDecoder(LineSink &sink);

    void reset();
    // Decodes `size` bytes. Returns true once the page has ended; later bytes are ignored.
    bool feed(const std::uint8_t *data, std::size_t size);
    // Decodes what is left of the bits fed so far at the end of the data.
    void finish();

    bool pageEnded() const { return m_ended; }
    unsigned badCodes() const { return m_badCodes; }
    unsigned lines() const { return m_lines; }

private:
    void decode(const std::uint8_t *p, const std::uint8_t *end);

    LineSink &m_sink;
    std::uint64_t m_acc = 0; // pending bits, the next one in bit 0
    unsigned m_count = 0; // number of pending bits
    bool m_black = false;
    bool m_waitFirstEol = true;
    bool m_skipping = false; // after a bad code: ignore 1 bits up to the next 0 bit
    bool m_inFill = false; // eleven 0 bits seen: more 0 bits or the EOL's 1 bit follow
    unsigned m_eolsInRow = 0;
    unsigned m_position = 0; // pixels in the current line
    unsigned m_blackEnd = 0; // pixel after the last black run of the current line
    unsigned m_badCodes = 0;
    unsigned m_lines = 0;
    bool m_ended = false;
    std::array<std::uint8_t, kMaxLinePixels / 8 + 8> m_line{};
};

// Every line the coded data of a whole page decodes to, by the rules of T4PageDecoder.
std::vector<std::vector<std::uint8_t>> DecodeT4Lines(const std::uint8_t *code, std::size_t size);
