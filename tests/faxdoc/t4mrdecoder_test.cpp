// The streaming T.4 decoder, MH and MR: data in pieces of any size, damaged lines and their
// repair, the end of the page.
#include "faxtestutil.h"
#include "t4encoder.h"
#include "t4mr.h"
#include "t4mrdecoder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace faxtest;

namespace {

using Lines = std::vector<std::vector<std::uint8_t>>;

struct Collect : T4MrDecoder::LineSink
{
    void line(const std::uint8_t *data, std::size_t bytes) override
    {
        lines.emplace_back(data, data + bytes);
    }
    Lines lines;
};

Lines linesOf(const MonoBitmap &page)
{
    Lines lines;
    for (int y = 0; y < page.height(); ++y)
        lines.emplace_back(page.scanLine(y), page.scanLine(y) + page.bytesPerLine());
    return lines;
}

// A coded page and where each line's code starts (in bits), then where RTC starts.
struct CodedPage
{
    std::vector<std::uint8_t> code;
    std::vector<std::size_t> lineStart;
};

// MR with our encoder (k = 1 for tagged 1-D code), or MH as the APF files hold it.
CodedPage encode(const MonoBitmap &page, bool twoD, unsigned k)
{
    CodedPage coded;
    const auto width = static_cast<unsigned>(page.width());
    if (twoD) {
        T4MrEncoder encoder(width, k);
        T4BitWriter out;
        for (int y = 0; y < page.height(); ++y) {
            coded.lineStart.push_back(out.bitCount());
            encoder.encodeLine(page.scanLine(y), out, y % 3 == 0);
        }
        coded.lineStart.push_back(out.bitCount());
        encoder.encodeEndOfPage(out);
        coded.code = out.bytes();
    } else {
        std::uint8_t record[kMaxCodedLine];
        for (int y = 0; y < page.height(); ++y) {
            coded.lineStart.push_back(coded.code.size() * 8);
            const std::size_t n = CompressRasterLine(page.scanLine(y), width, 0, false, record);
            coded.code.insert(coded.code.end(), record, record + n);
        }
        coded.lineStart.push_back(coded.code.size() * 8);
        const std::size_t n = MakeEndOfPage(record);
        coded.code.insert(coded.code.end(), record, record + n);
    }
    return coded;
}

struct Decoded
{
    Lines lines;
    unsigned damaged = 0;
    unsigned longestRun = 0;
    bool ended = false;
};

Decoded decode(const std::vector<std::uint8_t> &code, unsigned width, bool twoD, std::size_t piece)
{
    Collect sink;
    T4MrDecoder decoder(width, twoD, sink);
    for (std::size_t at = 0; at < code.size(); at += piece)
        decoder.feed(code.data() + at, std::min(piece, code.size() - at));
    decoder.finish();
    EXPECT_EQ(decoder.lines(), sink.lines.size());
    return { sink.lines, decoder.damagedLines(), decoder.longestDamagedRun(), decoder.pageEnded() };
}

} // namespace

TEST(T4MrDecoder, PiecesOfEverySizeGiveThePage)
{
    struct Case
    {
        const char *name;
        MonoBitmap page;
        bool twoD;
        unsigned k;
    };
    // Lines that repeat the one above take a short way through the decoder; beyond 40 changes
    // a line takes the long way.
    const auto stripes = [](int period) {
        MonoBitmap page(1728, 12);
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); x += period)
                page.setPixel(x, y, true);
        return page;
    };
    const Case cases[] = {
        { "MR text k=4", textLikePage(1728, 90, 21), true, 4 },
        { "MR repeated lines, 28 changes", stripes(128), true, 4 },
        { "MR repeated lines, 42 changes", stripes(83), true, 4 },
        { "MR halftone k=2", halftonePage(1728, 24), true, 2 },
        { "MR runs 2048 k=4", allRunLengthsPage(2048), true, 4 },
        { "MR tagged 1-D", textLikePage(1728, 30, 4), true, 1 },
        { "MH text", textLikePage(1728, 90, 22), false, 1 },
        { "MH runs 2048", allRunLengthsPage(2048), false, 1 },
    };
    for (const Case &c : cases) {
        const CodedPage coded = encode(c.page, c.twoD, c.k);
        const auto width = static_cast<unsigned>(c.page.width());
        const Lines expected = linesOf(c.page);
        for (std::size_t piece = 1; piece <= coded.code.size(); piece += piece < 40 ? 1 : 97) {
            const Decoded d = decode(coded.code, width, c.twoD, piece);
            ASSERT_EQ(d.lines, expected) << c.name << ", pieces of " << piece;
            EXPECT_EQ(d.damaged, 0u) << c.name;
            EXPECT_TRUE(d.ended) << c.name;
        }
    }
}

TEST(T4MrDecoder, DamagedLinesAreCountedAndRepaired)
{
    const MonoBitmap page = textLikePage(1728, 40, 5);
    const Lines original = linesOf(page);
    struct Case
    {
        const char *name;
        bool twoD;
        unsigned k;
        std::vector<int> damagedLines; // lines whose code gets bits flipped
        std::vector<int> lost; // lines that show the last good line instead
        unsigned longestRun;
    };
    const Case cases[] = {
        // k = 4: lines 0, 4, 8, ... are 1-D.
        { "MR 2-D line", true, 4, { 5 }, { 5, 6, 7 }, 3 },
        { "MR 1-D line takes its 2-D lines", true, 4, { 8 }, { 8, 9, 10, 11 }, 4 },
        { "MR two places", true, 4, { 2, 13 }, { 2, 3, 13, 14, 15 }, 3 },
        { "MR first line", true, 4, { 0 }, { 0, 1, 2, 3 }, 4 },
        { "MH one line", false, 1, { 7 }, { 7 }, 1 },
        { "MH lines in a row", false, 1, { 7, 8, 9, 20 }, { 7, 8, 9, 20 }, 3 },
    };
    for (const Case &c : cases) {
        CodedPage coded = encode(page, c.twoD, c.k);
        for (int y : c.damagedLines) {
            // Flip bits in the middle of the line's code, after its EOL and tag bit.
            const std::size_t middle = (coded.lineStart[y] + coded.lineStart[y + 1]) / 2 + 8;
            for (std::size_t bit = middle; bit < middle + 6; ++bit)
                coded.code[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        }
        Lines expected = original;
        for (int y : c.lost)
            expected[y] = y == 0 ? std::vector<std::uint8_t>(216, 0) : expected[y - 1];
        for (std::size_t piece : { std::size_t(1), std::size_t(7), coded.code.size() }) {
            const Decoded d = decode(coded.code, 1728, c.twoD, piece);
            ASSERT_EQ(d.lines.size(), expected.size()) << c.name;
            for (std::size_t y = 0; y < expected.size(); ++y)
                EXPECT_EQ(d.lines[y], expected[y]) << c.name << ", line " << y;
            EXPECT_EQ(d.damaged, c.lost.size()) << c.name;
            EXPECT_EQ(d.longestRun, c.longestRun) << c.name;
            EXPECT_TRUE(d.ended) << c.name;
        }
    }
}

TEST(T4MrDecoder, EdgesOfThePage)
{
    const MonoBitmap page = textLikePage(1728, 12, 9);
    const Lines original = linesOf(page);
    const CodedPage mr = encode(page, true, 2);
    const CodedPage mh = encode(page, false, 1);

    // Noise before the first EOL is no line; bytes after RTC are not read.
    std::vector<std::uint8_t> noisy = { 0xFF, 0x35, 0x6A };
    noisy.insert(noisy.end(), mh.code.begin(), mh.code.end());
    noisy.insert(noisy.end(), { 0x00, 0x80, 0x13 });
    Decoded d = decode(noisy, 1728, false, 5);
    EXPECT_EQ(d.lines, original);
    EXPECT_EQ(d.damaged, 0u);

    // Cut off without RTC: the last whole line still counts, the page has not ended.
    std::vector<std::uint8_t> cut(mr.code.begin(),
                                  mr.code.begin() + static_cast<long>((mr.lineStart[12] + 7) / 8));
    d = decode(cut, 1728, true, 3);
    EXPECT_EQ(d.lines, original);
    EXPECT_FALSE(d.ended);

    // Cut off inside the last line: that line is damaged.
    cut.resize(mr.lineStart[11] / 8 + 6);
    d = decode(cut, 1728, true, 3);
    ASSERT_EQ(d.lines.size(), 12u);
    EXPECT_EQ(d.lines[11], original[10]);
    EXPECT_EQ(d.damaged, 1u);

    // Lines of another width are damaged, never cut or padded.
    d = decode(mh.code, 2048, false, 64);
    EXPECT_EQ(d.lines.size(), 12u);
    EXPECT_EQ(d.damaged, 12u);
    EXPECT_EQ(d.lines[11], std::vector<std::uint8_t>(256, 0));

    // MH data read as MR: the first bit of every line is taken for a tag, so nothing decodes
    // cleanly, and nothing breaks.
    d = decode(mh.code, 1728, true, 64);
    EXPECT_GT(d.damaged, 0u);
}
