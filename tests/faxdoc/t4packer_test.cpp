// Scan lines packed bit-tight for the line: the same pixels as the byte-aligned records, the
// same bits as an encoder we did not write (netpbm's pbmtog3), and no line under the minimum.
#include "faxtestutil.h"
#include "t4decoder.h"
#include "t4encoder.h"
#include "t4packer.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace faxtest;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> Decode(const Bytes &code)
{
    return DecodeT4Lines(code.data(), code.size());
}

std::vector<Bytes> CodedRecords(const MonoBitmap &page)
{
    std::vector<Bytes> records;
    Bytes coded(kMaxCodedLine);
    for (int y = 0; y < page.height(); ++y) {
        const std::size_t n = CompressRasterLine(
                page.scanLine(y), static_cast<unsigned>(page.width()), 0, false, coded.data());
        records.emplace_back(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return records;
}

Bytes Pack(const std::vector<Bytes> &records, unsigned minimumBits, bool endOfPage = true)
{
    T4LinePacker packer;
    packer.setMinimumLineBits(minimumBits);
    Bytes out;
    for (const Bytes &r : records)
        packer.addLine(r.data(), r.size(), out);
    if (endOfPage) {
        std::uint8_t rtc[kEndOfPageLength];
        packer.addLine(rtc, MakeEndOfPage(rtc), out);
    }
    packer.flush(out);
    return out;
}

std::vector<Bytes> Rows(const MonoBitmap &page)
{
    std::vector<Bytes> rows;
    for (int y = 0; y < page.height(); ++y)
        rows.emplace_back(page.scanLine(y), page.scanLine(y) + page.bytesPerLine());
    return rows;
}

unsigned Bit(const Bytes &b, std::size_t i)
{
    return (b[i / 8] >> (i % 8)) & 1u;
}

// Bit positions just after every EOL (eleven or more 0 bits, then a 1 bit).
std::vector<std::size_t> EolEnds(const Bytes &code)
{
    std::vector<std::size_t> ends;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < code.size() * 8; ++i) {
        if (!Bit(code, i)) {
            ++zeros;
            continue;
        }
        if (zeros >= 11)
            ends.push_back(i + 1);
        zeros = 0;
    }
    return ends;
}

struct PackerPages : ::testing::TestWithParam<int>
{ };

MonoBitmap TestPage(int which)
{
    switch (which) {
    case 0:
        return textLikePage(1728, 200, 3);
    case 1:
        return halftonePage(1728, 60);
    case 2:
        return allRunLengthsPage(1728);
    default:
        return allRunLengthsPage(2048);
    }
}

TEST_P(PackerPages, SamePixelsAtAnyMinimumAndNoLineUnderIt)
{
    const MonoBitmap page = TestPage(GetParam());
    const std::vector<Bytes> records = CodedRecords(page);
    std::size_t recordBytes = 0;
    for (const Bytes &r : records)
        recordBytes += r.size();
    for (unsigned minimum : { 0u, 96u, 288u, 1000u }) {
        const Bytes packed = Pack(records, minimum);
        EXPECT_EQ(Decode(packed), Rows(page)) << "minimum " << minimum;
        if (minimum == 0) {
            EXPECT_LT(packed.size(), recordBytes);
        }
        const std::vector<std::size_t> eols = EolEnds(packed);
        ASSERT_GE(eols.size(), records.size() + 1);
        for (std::size_t line = 0; line < records.size(); ++line)
            ASSERT_GE(eols[line + 1] - eols[line], minimum)
                    << "line " << line << " minimum " << minimum;
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PackerPages, ::testing::Range(0, 4));

// With no minimum a packed line is its EOL and its codes, nothing else: bit for bit what
// netpbm's encoder makes of the same rows.
TEST(T4LinePacker, LinesAreBitForBitThoseOfNetpbm)
{
    TempDir dir;
    const MonoBitmap page = textLikePage(1728, 120, 9);
    writePbm(dir.path("page.pbm"), page);
    ASSERT_EQ(run("pbmtog3 -reversebits " + dir.path("page.pbm") + " > " + dir.path("page.g3")
                  + " 2>/dev/null"),
              0);
    const Bytes netpbm = readFile(dir.path("page.g3"));
    const Bytes ours = Pack(CodedRecords(page), 0, false);
    // Our last byte is completed with zero bits where netpbm's end of page begins.
    ASSERT_LE(ours.size(), netpbm.size());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end() - 1, netpbm.begin()));
}

TEST(T4LinePacker, RecordsOfAnotherFormGoOutUnchangedOnAByteBoundary)
{
    std::uint8_t blank[16];
    const std::size_t n = MakeBlankLine(1728, blank);
    Bytes twoLines(blank, blank + n);
    twoLines.insert(twoLines.end(), blank, blank + n);
    const Bytes noEol = { 0xFF, 0x10, 0x00, 0x80 };
    Bytes narrow(kMaxCodedLine);
    const MonoBitmap line(1000, 1);
    narrow.resize(CompressRasterLine(line.scanLine(0), 1000, 0, false, narrow.data()));
    for (const Bytes &odd : { twoLines, noEol, narrow }) {
        T4LinePacker packer;
        Bytes out;
        packer.addLine(blank, n, out); // leaves bits pending
        packer.addLine(odd.data(), odd.size(), out);
        ASSERT_GE(out.size(), odd.size());
        EXPECT_TRUE(std::equal(odd.begin(), odd.end(),
                               out.end() - static_cast<std::ptrdiff_t>(odd.size())));
        // The next line keeps its own fill bits after such a record.
        const std::size_t before = out.size();
        packer.addLine(blank, n, out);
        packer.flush(out);
        EXPECT_EQ(Bytes(out.begin() + static_cast<std::ptrdiff_t>(before), out.end()),
                  Bytes(blank, blank + n - 1));
    }
}

TEST(T4LinePacker, LineCodeEndsWithTheCodeThatCompletesTheLine)
{
    // All black but the last three pixels: the line ends in white 3, whose code is 1000, so
    // the code ends three 0 bits after its last 1 bit.
    MonoBitmap page(1728, 1);
    std::fill(page.bits().begin(), page.bits().end(), 0xFF);
    page.scanLine(0)[215] = 0xF8;
    const Bytes record = CodedRecords(page)[0];
    std::size_t lastOne = 0;
    for (std::size_t i = 0; i < record.size() * 8; ++i)
        lastOne = Bit(record, i) ? i : lastOne;
    EXPECT_EQ(T4EolEnd(record.data(), record.size()), 16u);
    EXPECT_EQ(T4LineCodeEnd(record.data(), record.size(), 16), lastOne + 4);
    // Runs that make no fax line: none.
    const MonoBitmap narrow(1000, 1);
    const Bytes short1000 = CodedRecords(narrow)[0];
    EXPECT_EQ(T4LineCodeEnd(short1000.data(), short1000.size(), 16), 0u);
    const Bytes tooFewZeros = { 0x00, 0x01 };
    EXPECT_EQ(T4EolEnd(tooFewZeros.data(), tooFewZeros.size()), 0u);
}

} // namespace
