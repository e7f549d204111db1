/*
 * Turns one page of an APF file into raster lines and, on request, into a bitmap. Chunks from the
 * file reader feed a T.4 decoder, which hands its lines to an emitter that squeezes, inverts and
 * resizes them before they reach the output-line callback. For a bitmap, that callback is swapped
 * for one that gathers the lines in memory. Settings and running counts live in the caller's
 * UnpackerState, so one state serves one page at a time. The open file and the page index outlast
 * a page, so the next page of the same file needs no new open.
 */
#include "unpacker.h"

#include "faxerrors.h"
#include "t4decoder.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <optional>

namespace {

constexpr std::size_t kOutputLineSize = 512;

// Between the decoder and the output-line callback: squeezing of blank lines, inversion, and
// the adjustment of standard-resolution pages.
class LineEmitter : public T4PageDecoder::LineSink
{
public:
    explicit LineEmitter(UnpackerState &state) : m_state(state) { }

    // While squeezing is on, blank lines are only counted; the next line with a set pixel settles
    // the run before it is emitted itself. With whitespaceFrom 10 and whitespaceTo 3, a run of 12
    // blank lines comes out as 3 and a run of 9 stays 9.
    void line(const std::uint8_t *data, std::size_t bytes) override
    {
        assert(bytes == 216 || bytes == 256); // the decoder hands out fax lines only
        // The limit applies to decoded lines, before squeezing and double height, so it does not
        // depend on how many lines the callback receives.
        if (m_state.lineNumber >= kMaxPageLines)
            return;
        ++m_state.lineNumber;
        if (squeezing()) {
            if (std::all_of(data, data + bytes, [](std::uint8_t b) { return b == 0; })) {
                ++m_state.blankPending;
                return;
            }
            const unsigned pending = m_state.blankPending;
            m_state.blankPending = 0;
            emitBlank(pending >= m_state.whitespaceFrom ? m_state.whitespaceTo : pending);
        }
        emit(data, bytes);
    }

    // The blank lines still held back at the end of the page.
    void finishPage()
    {
        if (!squeezing())
            return;
        const unsigned pending = m_state.blankPending;
        m_state.blankPending = 0;
        if (m_state.whitespaceFrom == m_state.whitespaceTo)
            return;
        emitBlank(pending < m_state.whitespaceFrom ? pending : m_state.whitespaceTo);
    }

private:
    // A zero in either setting turns squeezing off; blank lines then go through emit() at their
    // full length like the others.
    bool squeezing() const { return m_state.whitespaceFrom != 0 && m_state.whitespaceTo != 0; }

    void emitBlank(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            emit(nullptr, 0);
    }

    // Length 0 stands for a blank line: nothing is copied, and m_line may still hold an earlier
    // line, so the callback must go by the length and not by the data.
    void emit(const std::uint8_t *data, std::size_t bytes)
    {
        if (!m_state.outputLine)
            return;
        bytes = std::min(bytes, kOutputLineSize);
        const bool standard = !m_state.pageHeader.isFine();
        if (bytes > 0) {
            const std::uint8_t mask = m_state.invert ? 0xFF : 0x00;
            for (std::size_t i = 0; i < bytes; ++i)
                m_line[i] = data[i] ^ mask;
            if (standard && (m_state.flags & ufHalfWidth)) {
                bytes /= 2;
                // Halving in place works because bytes 2i and 2i + 1 are read before byte i is
                // written, and no later step reads byte i again. A line of 216 bytes becomes 108.
                for (std::size_t i = 0; i < bytes; ++i)
                    m_line[i] = squeezePair(m_line[2 * i], m_line[2 * i + 1]);
            }
        }
        m_state.outputLine(m_state, 0, m_line.data(), bytes);
        if (standard && (m_state.flags & ufDoubleHeight))
            m_state.outputLine(m_state, 0, m_line.data(), bytes);
    }

    // Each pair of adjacent pixels becomes one pixel that is set when either is set.
    static std::uint8_t squeezePair(std::uint8_t high, std::uint8_t low)
    {
        // The 16 pixels are taken pair by pair from the left. High 0x40 and low 0x03 make the word
        // 0x4003; its first pair is 01 and its last 11, the rest are 00, so the result is 0x81.
        const unsigned word = (static_cast<unsigned>(high) << 8) | low;
        unsigned out = 0;
        for (int i = 0; i < 8; ++i) {
            const unsigned pair = (word >> (14 - 2 * i)) & 3u;
            out = (out << 1) | (pair != 0);
        }
        return static_cast<std::uint8_t>(out);
    }

    UnpackerState &m_state;
    std::array<std::uint8_t, kOutputLineSize> m_line{};
};

// Collects the emitted lines of a page into one block of memory.
class PageCollector
{
public:
    // The blank byte is what an empty stretch of line looks like in the chosen form. It pads short
    // lines and also tells add() what counts as empty at the right end.
    PageCollector(std::size_t bytesPerLine, bool invert)
        : m_bytesPerLine(bytesPerLine), m_blank(invert ? 0xFF : 0x00)
    { }

    // Running out of memory is kept in m_error and not thrown through the decoder. After the first
    // failure further lines are ignored, and the caller has to ask error() once the page is
    // through.
    void add(const std::uint8_t *data, std::size_t length)
    {
        if (m_error)
            return;
        try {
            if (m_lines % 1024 == 0)
                m_bits.reserve((m_lines + 1024) * m_bytesPerLine);
            const std::size_t offset = m_bits.size();
            // The new line starts out blank, so a squeezed line of length 0 or a half-width line
            // of 108 bytes is padded on the right.
            m_bits.resize(offset + m_bytesPerLine, m_blank);
            length = std::min(length, m_bytesPerLine);
            std::memcpy(m_bits.data() + offset, data, length);
            // Finds where the last non-blank byte ends. The largest such end over the page sets
            // the bitmap's width, so a right margin that is blank on every line is cut off.
            std::size_t last = length;
            while (last > 0 && data[last - 1] == m_blank)
                --last;
            m_usedBytes = std::max(m_usedBytes, last);
            ++m_lines;
        } catch (const std::bad_alloc &) {
            m_error = FaxError::OutOfMemory;
        }
    }

    int error() const { return m_error; }

    // The page as it looks: 1 = black, each line the used bytes rounded up to even.
    int makeBitmap(MonoBitmap &bitmap) const
    {
        bitmap = MonoBitmap();
        if (m_lines == 0)
            return 0;
        // 107 used bytes give 108, or 864 pixels, and 108 stay 108. As m_usedBytes starts at 1, a
        // page of blank lines still gets 2 bytes, or 16 pixels.
        const std::size_t used = std::min((m_usedBytes + 1) & ~std::size_t(1), m_bytesPerLine);
        try {
            bitmap.resize(static_cast<int>(used * 8), static_cast<int>(m_lines));
        } catch (const std::bad_alloc &) {
            return FaxError::CantMakeBitmap;
        }
        // The collected lines are in bitmap form (1 = white when inverted); the page bitmap
        // shows 1 = black, so white is what the blank byte of the inverted form is.
        for (std::size_t y = 0; y < m_lines; ++y) {
            const std::uint8_t *from = m_bits.data() + y * m_bytesPerLine;
            std::uint8_t *to = bitmap.scanLine(static_cast<int>(y));
            for (std::size_t i = 0; i < used; ++i)
                to[i] = static_cast<std::uint8_t>(~from[i]);
        }
        return 0;
    }

private:
    std::size_t m_bytesPerLine;
    std::uint8_t m_blank;
    std::vector<std::uint8_t> m_bits;
    std::size_t m_lines = 0;
    std::size_t m_usedBytes = 1;
    int m_error = 0;
};

} // namespace

int InitUnpacker(std::unique_ptr<UnpackerState> &state, UnpackLineCallback outputLine)
{
    try {
        state = std::make_unique<UnpackerState>();
    } catch (const std::bad_alloc &) {
        return FaxError::OutOfMemory;
    }
    state->outputLine = std::move(outputLine);
    return 0;
}

void DoneUnpacker(std::unique_ptr<UnpackerState> &state)
{
    state.reset();
}

// Asking for both size flags drops that pair but still sets the other bits: 7 sets only ufYield.
// Setting ufHalfWidth on flags of 3 first clears ufDoubleHeight and gives 5.
void SetUnpackFlags(UnpackerState &state, std::uint16_t flags)
{
    const std::uint16_t both = ufDoubleHeight | ufHalfWidth;
    if ((flags & both) == both)
        flags = static_cast<std::uint16_t>(flags & ~both);
    else if (flags & both)
        state.flags = static_cast<std::uint16_t>(state.flags & ~both);
    state.flags = static_cast<std::uint16_t>(state.flags | flags);
}

void ClearUnpackFlags(UnpackerState &state, std::uint16_t flags)
{
    state.flags = static_cast<std::uint16_t>(state.flags & ~flags);
}

void SetUnpackStatusCallback(UnpackerState &state, UnpackStatusCallback status)
{
    state.status = std::move(status);
}

int SetWhitespace(UnpackerState &state, unsigned from, unsigned to)
{
    if (from < to || (from == 0 && to != 0))
        return FaxError::BadArgument;
    state.whitespaceFrom = from;
    state.whitespaceTo = to;
    return 0;
}

// The factors are stored as given and do not touch the lines of UnpackPage(); UnpackPageToBitmap()
// applies them to the finished bitmap and takes a divisor of 0 as 1.
void SetScaling(UnpackerState &state, unsigned horizMult, unsigned horizDiv, unsigned vertMult,
                unsigned vertDiv)
{
    state.horizMult = horizMult;
    state.horizDiv = horizDiv;
    state.vertMult = vertMult;
    state.vertDiv = vertDiv;
}

int ReadFaxHeader(const std::string &fileName, ApfFileHeader &header)
{
    ApfReader reader;
    if (const int rc = reader.open(fileName))
        return rc;
    header = reader.header();
    return 0;
}

int GetPageHeader(const std::string &fileName, unsigned page, ApfPageHeader &pageHeader,
                  ApfPageIndex *index)
{
    ApfReader reader;
    if (const int rc = reader.open(fileName, index))
        return rc;
    // This test follows the open, so page 0 still reports a file that cannot be opened.
    if (page == 0)
        return 0;
    return reader.seekPage(page, pageHeader);
}

int UnpackPage(UnpackerState &state, const std::string &fileName, unsigned page)
{
    // The file stays open from page to page; it is opened again for another file, a file that
    // has changed, or another page index (the reader must never use one that may be gone).
    if (!state.file || !state.file->usesIndex(state.pageIndex.get())
        || !state.file->isOpenOnUnchanged(fileName)) {
        try {
            state.file = std::make_unique<ApfReader>();
        } catch (const std::bad_alloc &) {
            return FaxError::OutOfMemory;
        }
        if (const int rc = state.file->open(fileName, state.pageIndex.get())) {
            // A reader that failed to open is dropped, so the next call begins with a new one.
            state.file.reset();
            return rc;
        }
    }
    ApfReader &reader = *state.file;
    if (page == 0)
        return FaxError::BadArgument;
    if (const int rc = reader.seekPage(page, state.pageHeader))
        return rc;
    state.page = page;
    state.lineNumber = 0;
    state.badCodes = 0;
    state.blankPending = 0;
    state.bytesUnpacked = 0;
    state.bytesToUnpack = state.pageHeader.imageLength();

    LineEmitter emitter(state);
    T4PageDecoder decoder(emitter);
    if (state.outputLine)
        state.outputLine(state, 1, nullptr, 0);
    unsigned lastYieldLine = 0;
    int rc = 0;
    // Leaving the loop with rc 0 counts as success: at the end of the data, the end of the page,
    // the line limit or ufAbort, the lines so far stand as the page. A read error or a nonzero
    // yield() returns without the ending call, so a callback cannot count on kind 2.
    for (;;) {
        const std::uint8_t *data = nullptr;
        std::size_t size = 0;
        rc = reader.nextChunk(data, size);
        if (rc != 0)
            break;
        if (size == 0) {
            decoder.finish();
            break;
        }
        decoder.feed(data, size);
        state.badCodes = decoder.badCodes();
        state.bytesUnpacked = std::min(reader.bytesRead(), state.bytesToUnpack);
        if (state.status)
            state.status(state, fileName, page, state.bytesUnpacked, state.bytesToUnpack);
        if (decoder.pageEnded() || (state.flags & ufAbort) || state.lineNumber >= kMaxPageLines)
            break;
        if ((state.flags & ufYield) && state.yield && state.lineNumber / 16 != lastYieldLine / 16) {
            lastYieldLine = state.lineNumber;
            rc = state.yield();
            if (rc != 0)
                break;
        }
    }
    state.badCodes = decoder.badCodes();
    if (rc != 0)
        return rc;
    emitter.finishPage();
    if (state.outputLine)
        state.outputLine(state, 2, nullptr, 0);
    return 0;
}

int UnpackPageToBitmap(UnpackerState &state, const std::string &fileName, unsigned page,
                       bool invert, MonoBitmap &bitmap)
{
    bitmap = MonoBitmap();
    if (fileName.empty())
        return FaxError::FileNotFound;

    // The collector is made when the page starts, once the page header tells the line width.
    std::optional<PageCollector> collector;
    // The caller's callback is set aside for the unpack. Its replacement refers to the local
    // collector, so it must be taken out again before this function returns, also when the unpack
    // fails.
    UnpackLineCallback callerLine = std::move(state.outputLine);
    const bool callerInvert = state.invert;
    state.invert = invert;
    state.outputLine = [&collector, invert](UnpackerState &s, int kind, const std::uint8_t *data,
                                            std::size_t length) {
        if (kind == 1)
            collector.emplace(s.pageHeader.isWide() ? 256 : 216, invert);
        else if (kind == 0)
            collector->add(data, length);
    };
    int rc = UnpackPage(state, fileName, page);
    state.outputLine = std::move(callerLine);
    state.invert = callerInvert;
    if (rc == 0) {
        assert(collector); // a page that unpacks has started
        rc = collector->error();
    }
    if (rc == 0)
        rc = collector->makeBitmap(bitmap);
    if (rc == 0 && !bitmap.isNull()
        && (state.horizMult != state.horizDiv || state.vertMult != state.vertDiv)) {
        // Fractions are cut: 1728 pixels at 1/2 give 864, at 1/5 they give 345. The products are
        // taken in 64 bits, so huge factors reach the limits below without wrapping round.
        const unsigned hDiv = std::max(state.horizDiv, 1u);
        const unsigned vDiv = std::max(state.vertDiv, 1u);
        const std::uint64_t width =
                std::uint64_t(state.horizMult) * unsigned(bitmap.width()) / hDiv;
        const std::uint64_t height =
                std::uint64_t(state.vertMult) * unsigned(bitmap.height()) / vDiv;
        // A page bitmap is never larger than this; bigger factors are a caller's mistake.
        constexpr std::uint64_t kMaxSide = 1u << 16;
        if (width > kMaxSide || height > kMaxSide || width * height > (std::uint64_t(1) << 31)) {
            rc = FaxError::CantMakeBitmap;
        } else {
            try {
                bitmap = StretchBitmap(bitmap, static_cast<int>(width), static_cast<int>(height));
            } catch (const std::bad_alloc &) {
                rc = FaxError::CantMakeBitmap;
            }
        }
    }
    if (rc != 0)
        bitmap = MonoBitmap();
    return rc;
}

MonoBitmap StretchBitmap(const MonoBitmap &source, int width, int height)
{
    MonoBitmap target(std::max(width, 0), std::max(height, 0));
    if (target.isNull() || source.isNull())
        return target;
    const std::int64_t sw = source.width(), sh = source.height();
    // Source columns [colStart[x], colStart[x + 1]) make target column x (at least one).
    std::vector<int> colStart(static_cast<std::size_t>(width) + 1);
    // Shrinking 8 columns to 3 gives the starts 0, 2, 5, 8, so groups of 2, 3 and 3. Enlarging 2
    // to 4 gives 0, 0, 1, 1, 2; where two starts are equal, the max() below still takes one
    // column, which repeats the pixel.
    for (int x = 0; x <= width; ++x)
        colStart[static_cast<std::size_t>(x)] = static_cast<int>(x * sw / width);
    std::vector<std::uint8_t> row(source.bytesPerLine());
    for (int y = 0; y < height; ++y) {
        const int y0 = static_cast<int>(y * sh / height);
        const int y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sh / height));
        // The source rows of one target line are first merged with OR into a single buffer, so the
        // column pass only has to look at one row.
        std::copy_n(source.scanLine(y0), row.size(), row.begin());
        for (int sy = y0 + 1; sy < y1; ++sy) {
            const std::uint8_t *line = source.scanLine(sy);
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] |= line[i];
        }
        std::uint8_t *out = target.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int x0 = colStart[static_cast<std::size_t>(x)];
            const int x1 = std::max(x0 + 1, colStart[static_cast<std::size_t>(x) + 1]);
            bool black = false;
            for (int sx = x0; sx < x1 && !black; ++sx)
                black = (row[static_cast<std::size_t>(sx) >> 3] >> (7 - (sx & 7))) & 1;
            // Bit 7 is the leftmost pixel: x = 10 sets 0x20 in byte 1. Only black is written, so
            // the target has to start out all zero.
            if (black)
                out[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
        }
    }
    return target;
}
