/*
 * Checks the APF fax file format from the bytes up: the coded line records, the file and page
 * headers, the writer, the reader and the buffered file writer. Expected bytes are written out by
 * hand where the layout is fixed; elsewhere files are written into a temporary folder, then read
 * back or damaged at known offsets. Those offsets rest on one layout: a 64-byte file header, then
 * for a page a 16-byte header and its image data.
 */
#include "apf.h"
#include "faxerrors.h"
#include "faxtestutil.h"
#include "t4encoder.h"
#include "unpacker.h"

#include <gtest/gtest.h>

using namespace faxtest;
using Bytes = std::vector<std::uint8_t>;

namespace {
Bytes slice(const Bytes &bytes, std::size_t from, std::size_t count)
{
    return Bytes(bytes.begin() + static_cast<long>(from),
                 bytes.begin() + static_cast<long>(from + count));
}
} // namespace

TEST(ApfRecords, ExactBytesOfTheFixedRecords)
{
    using Maker = std::size_t (*)(std::uint8_t *);
    struct Case
    {
        const char *name;
        Maker make;
        Bytes expected;
    };
    // Codes are packed low bit first. A blank 1728 line is an end-of-line code filled to 16 bits,
    // the make-up code 010011011 and white zero 00110101: 33 bits, so 4 whole bytes + 2. The top
    // margin line has no fill, 12 + 17 = 29 bits, and takes 3 whole bytes + 1; at 2048 pixels it
    // has 32 bits, hence 5 bytes. End of page is one filled end-of-line code and six of 12 bits:
    // 88 bits and a zero byte.
    const Case cases[] = {
        { "blank 1728",
          [](std::uint8_t *o) { return MakeBlankLine(1728, o); },
          { 0x00, 0x80, 0xB2, 0x59, 0x01, 0x00 } },
        { "blank 2048",
          [](std::uint8_t *o) { return MakeBlankLine(2048, o); },
          { 0x00, 0x80, 0x80, 0xCC, 0x0A, 0x00 } },
        { "top margin 1728",
          [](std::uint8_t *o) { return MakeTopMarginLine(1728, o); },
          { 0x00, 0x28, 0x9B, 0x15 } },
        { "top margin 2048",
          [](std::uint8_t *o) { return MakeTopMarginLine(2048, o); },
          { 0x00, 0x08, 0xC8, 0xAC, 0x00 } },
        { "end of page",
          [](std::uint8_t *o) { return MakeEndOfPage(o); },
          { 0x00, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00, 0x08, 0x80, 0x00 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t out[kMaxCodedLine];
        const std::size_t n = c.make(out);
        EXPECT_EQ(Bytes(out, out + n), c.expected);
    }
}

TEST(ApfRecords, ScanLineLengthCountsThePartialByteAndOneMoreZeroByte)
{
    std::uint8_t raster[256] = {};
    std::uint8_t out[kMaxCodedLine];
    // Black at pixel 0, margin 0: white 0 (8 bits), black 1 (3 bits), white 1727 (9 + 8 bits):
    // 16 + 28 = 44 bits -> 5 whole bytes + 2.
    raster[0] = 0x80;
    EXPECT_EQ(CompressRasterLine(raster, 1728, 0, false, out), 7u);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x80);
    EXPECT_EQ(out[6], 0x00);
}

TEST(ApfFile, OneConvertedPageHasTheDocumentedLayout)
{
    TempDir dir;
    const std::string file = dir.path("one.apf");
    writeCodedApf(file, { MonoBitmap(1728, 3) }, true);
    const Bytes bytes = readFile(file);
    // Each of the three lines takes a 2-byte length and 6 coded bytes; the end of page takes 2 +
    // 12.
    ASSERT_EQ(bytes.size(), 64u + 16 + 3 * 8 + 14);
    EXPECT_EQ(slice(bytes, 0, 6), (Bytes{ 0x41, 0x50, 0x46, 0x31, 0x30, 0x1A }));
    EXPECT_EQ(slice(bytes, 32, 2), (Bytes{ 1, 0 })); // page count
    EXPECT_EQ(slice(bytes, 34, 4), (Bytes{ 64, 0, 0, 0 })); // first page offset
    EXPECT_EQ(slice(bytes, 38, 26), Bytes(26, 0)); // reserved
    EXPECT_EQ(slice(bytes, 64, 4), (Bytes{ 3 * 8 + 14, 0, 0, 0 })); // image length
    EXPECT_EQ(slice(bytes, 68, 2), (Bytes{ 5, 0 })); // fine, line records
    EXPECT_EQ(slice(bytes, 70, 10), Bytes(10, 0));
    // 06 00 is the length of the line record, low byte first, followed by the blank line itself.
    EXPECT_EQ(slice(bytes, 80, 8), (Bytes{ 0x06, 0x00, 0x00, 0x80, 0xB2, 0x59, 0x01, 0x00 }));
    EXPECT_EQ(slice(bytes, bytes.size() - 14, 2), (Bytes{ 0x0C, 0x00 }));
}

TEST(ApfFile, SenderIdAndDateInTheHeader)
{
    ApfFileHeader header = ApfFileHeader::blank();
    header.setSenderId("ABC");
    // The field is 21 bytes: a length byte and 20 characters padded with spaces, here 3 + 17.
    // Longer ids lose their tail, as the 24-digit one below does.
    Bytes expected{ 0x03, 0x41, 0x42, 0x43 };
    expected.insert(expected.end(), 17, 0x20);
    EXPECT_EQ(slice(Bytes(header.bytes.begin(), header.bytes.end()), 10, 21), expected);
    EXPECT_EQ(header.senderId(), "ABC");
    header.setSenderId("123456789012345678901234");
    EXPECT_EQ(header.senderId(), "12345678901234567890");

    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 1;
    t.tm_mday = 29;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    const std::uint32_t packed = PackDosDateTime(t);
    // The date is in the high half: years since 1980 (2024 gives 44), the month from 1 though
    // tm_mon counts from 0, and the day. Seconds are kept in steps of two, so 58 is stored as 29.
    EXPECT_EQ(packed, ((44u << 9 | 2u << 5 | 29u) << 16) | (23u << 11 | 59u << 5 | 29u));
    const std::tm back = UnpackDosDateTime(packed);
    EXPECT_EQ(back.tm_year, t.tm_year);
    EXPECT_EQ(back.tm_mon, t.tm_mon);
    EXPECT_EQ(back.tm_mday, 29);
    EXPECT_EQ(back.tm_sec, 58);
    t.tm_year = 1979 - 1900;
    EXPECT_EQ(PackDosDateTime(t), 0u);
    // 2100 would still fit a 7-bit year as 120, but counts as out of range like 1979 and packs to
    // 0.
    t.tm_year = 2100 - 1900;
    EXPECT_EQ(PackDosDateTime(t), 0u);
}

TEST(ApfReader, ReadsRawAndLinePagesInOneFile)
{
    TempDir dir;
    const std::string file = dir.path("mixed.apf");
    const MonoBitmap page = textLikePage(1728, 30, 1);
    std::uint8_t coded[kMaxCodedLine];
    Bytes raw;
    for (int y = 0; y < page.height(); ++y) {
        const std::size_t n = CompressRasterLine(page.scanLine(y), 1728, 0, false, coded);
        raw.insert(raw.end(), coded, coded + n);
    }
    // MakeEndOfPage runs before insert starts copying, since arguments are evaluated first, so
    // coded already holds the end-of-page bytes.
    raw.insert(raw.end(), coded, coded + MakeEndOfPage(coded));
    ApfWriter writer;
    ASSERT_EQ(writer.create(file), 0);
    ASSERT_EQ(writer.beginPage(apfFine), 0);
    ASSERT_EQ(writer.writeRaw(raw.data(), raw.size()), 0);
    ASSERT_EQ(writer.endPage(), 0);
    ASSERT_EQ(writer.beginPage(apfFine | apfLineRecords), 0);
    for (int y = 0; y < page.height(); ++y) {
        const std::size_t n = CompressRasterLine(page.scanLine(y), 1728, 0, false, coded);
        ASSERT_EQ(writer.writeLine(coded, n), 0);
    }
    ASSERT_EQ(writer.writeEndOfPage(), 0);
    ASSERT_EQ(writer.finish("MIXED", 0), 0);

    // The length words of the line records are not part of the page code, so both pages give the
    // same bytes.
    EXPECT_EQ(pageCode(file, 1), raw);
    EXPECT_EQ(pageCode(file, 2), raw);
    std::unique_ptr<UnpackerState> state;
    ASSERT_EQ(InitUnpacker(state), 0);
    for (unsigned p : { 1u, 2u }) {
        MonoBitmap bitmap;
        ASSERT_EQ(UnpackPageToBitmap(*state, file, p, true, bitmap), 0);
        EXPECT_EQ(bitmap.height(), 30);
    }
}

TEST(ApfReader, BadFilesGiveTheirCodes)
{
    TempDir dir;
    const std::string good = dir.path("good.apf");
    writeCodedApf(good, { MonoBitmap(1728, 2), MonoBitmap(1728, 2) }, false);
    const Bytes bytes = readFile(good);

    ApfReader reader;
    ApfPageHeader header;
    EXPECT_EQ(reader.open(""), FaxError::FileNotFound);
    EXPECT_EQ(reader.open(dir.path("missing.apf")), FaxError::FileNotFound);
    ASSERT_EQ(reader.open(good), 0);
    EXPECT_EQ(reader.header().pageCount(), 2);
    // Page numbers start at 1. A failed seek leaves the reader open, so page 2 can still be
    // reached.
    EXPECT_EQ(reader.seekPage(3, header), FaxError::FaxBadFormat);
    EXPECT_EQ(reader.seekPage(2, header), 0);
    reader.close();

    Bytes wrongSignature = bytes;
    wrongSignature[3] = '2';
    writeFile(dir.path("sig.apf"), wrongSignature);
    EXPECT_EQ(reader.open(dir.path("sig.apf")), FaxError::FaxBadFormat);
    EXPECT_FALSE(IsApfFile(dir.path("sig.apf")));
    EXPECT_TRUE(IsApfFile(good));

    // 40 bytes keep the signature but not the whole 64-byte header, which is a read error and not
    // a format error.
    writeFile(dir.path("short.apf"), slice(bytes, 0, 40));
    EXPECT_EQ(reader.open(dir.path("short.apf")), FaxError::DiskRead);

    // A page count larger than the pages present fails at the first missing page.
    Bytes morePages = bytes;
    morePages[32] = 5;
    writeFile(dir.path("more.apf"), morePages);
    ASSERT_EQ(reader.open(dir.path("more.apf")), 0);
    EXPECT_EQ(reader.seekPage(2, header), 0);
    EXPECT_EQ(reader.seekPage(3, header), FaxError::FaxBadFormat);
    reader.close();

    // Data that ends before the image length says.
    writeFile(dir.path("cut.apf"), slice(bytes, 0, 64 + 16 + 5));
    std::unique_ptr<UnpackerState> state;
    ASSERT_EQ(InitUnpacker(state), 0);
    MonoBitmap bitmap;
    EXPECT_EQ(UnpackPageToBitmap(*state, dir.path("cut.apf"), 1, true, bitmap),
              FaxError::FaxBadFormat);

    // A line record longer than 4096 bytes.
    Bytes hugeRecord = bytes;
    // The bytes at 80 are the length of the first record: 01 10 is 0x1001 = 4097, one over the
    // limit.
    hugeRecord[80] = 0x01;
    hugeRecord[81] = 0x10;
    writeFile(dir.path("huge.apf"), hugeRecord);
    EXPECT_EQ(UnpackPageToBitmap(*state, dir.path("huge.apf"), 1, true, bitmap),
              FaxError::FaxBadFormat);
}

TEST(BufferedFileWriter, WritesOfEverySizeLandInOrder)
{
    TempDir dir;
    BufferedFileWriter writer;
    ASSERT_EQ(writer.create(dir.path("out.bin")), 0);
    Bytes expected;
    std::mt19937 rng(5);
    // The first four sizes bring the position to 1, 4095, 4096 and 4097; 12289 is 3 * 4096 + 1,
    // and the empty write must leave the position where it is.
    for (std::size_t size : { 1u, 4094u, 1u, 1u, 9000u, 4096u, 3u, 12289u, 0u, 7u }) {
        Bytes chunk(size);
        for (auto &b : chunk)
            b = static_cast<std::uint8_t>(rng());
        ASSERT_EQ(writer.write(chunk.data(), chunk.size()), 0);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        EXPECT_EQ(writer.position(), expected.size());
    }
    // Writing after a seek replaces bytes in place; those behind them and the file length stay.
    ASSERT_EQ(writer.seek(2), 0);
    ASSERT_EQ(writer.write("AB", 2), 0);
    expected[2] = 'A';
    expected[3] = 'B';
    ASSERT_EQ(writer.close(), 0);
    EXPECT_EQ(readFile(dir.path("out.bin")), expected);

    BufferedFileWriter failing;
    EXPECT_EQ(failing.create(dir.path("no/such/folder/out.bin")), FaxError::FileNotFound);
    ASSERT_EQ(writer.create(dir.path("gone.bin")), 0);
    // Unlike close, abort has to leave no file behind.
    writer.abort();
    EXPECT_FALSE(std::filesystem::exists(dir.path("gone.bin")));
}
