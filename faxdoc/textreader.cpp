/*
 * Turns a text file into pixel rows, one per readLine() call. When m_row is 0 a new text line is
 * fetched, either from the text left after a form feed or from the buffered file, and
 * prepareLine() makes it into glyph codes; the following calls draw it row by row until m_row
 * wraps to 0. A page break is reported by a call that draws nothing, and a line already fetched by
 * then is held for the next page. open() resets all of this state and must succeed before
 * readLine() is used.
 */
#include "textreader.h"

#include "faxerrors.h"

#include <algorithm>
#include <cerrno>
#include <span>

namespace {

constexpr std::size_t kFileBufferSize = 8192;
// Bytes of one file line that are looked at: 144 characters of up to four UTF-8 bytes each.
constexpr std::size_t kMaxLineBytes = TextLineReader::kMaxLineCharacters * 4;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kTab = 9;

} // namespace

TextLineReader::TextLineReader() : font(LoadFaxFont(ffStandard, false)) { }

TextLineReader::~TextLineReader()
{
    if (m_file)
        std::fclose(m_file);
}

int TextLineReader::open(ConverterState &state, const std::string &fileName)
{
    if (m_file)
        std::fclose(m_file);
    errno = 0;
    m_file = std::fopen(fileName.c_str(), "rb");
    if (!m_file)
        return IoErrorCode(errno, false);
    m_fileSize = 0;
    if (std::fseek(m_file, 0, SEEK_END) == 0) {
        const long size = std::ftell(m_file);
        // ftell() gives -1 on failure, which becomes size 0 instead of a huge unsigned number.
        m_fileSize = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    }
    std::fseek(m_file, 0, SEEK_SET);
    m_buffer.assign(kFileBufferSize, 0);
    m_bufferUsed = m_bufferPos = 0;
    m_eof = false;
    m_line.clear();
    m_leftOver.clear();
    m_haveLeftOver = m_lineHeld = false;
    m_row = 0;
    m_linesOnPage = 0;
    state.bytesToRead = m_fileSize;
    state.bytesRead = 0;
    return 0;
}

void TextLineReader::close(ConverterState &)
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

int TextLineReader::fillBuffer()
{
    errno = 0;
    m_bufferUsed = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
    m_bufferPos = 0;
    // A short read is not yet the end; only a read of nothing is, unless ferror() tells of a
    // failure.
    if (m_bufferUsed == 0) {
        if (std::ferror(m_file))
            return IoErrorCode(errno, false);
        m_eof = true;
    }
    return 0;
}

bool TextLineReader::atEndOfFile()
{
    if (m_bufferPos < m_bufferUsed)
        return false;
    if (!m_eof && fillBuffer() != 0)
        return true;
    return m_bufferPos >= m_bufferUsed;
}

int TextLineReader::readFileLine(std::string &line, bool &gotLine)
{
    line.clear();
    gotLine = false;
    for (;;) {
        if (m_bufferPos >= m_bufferUsed) {
            if (m_eof)
                break;
            if (const int rc = fillBuffer())
                return rc;
            if (m_eof)
                break;
        }
        // One byte is enough to make a line, so an empty line counts, and so does a last line
        // without a newline.
        gotLine = true;
        const std::uint8_t c = m_buffer[m_bufferPos++];
        if (c == '\n')
            break;
        // Bytes over the limit are still consumed, or the rest of a long line would come back as
        // the next one.
        if (line.size() < kMaxLineBytes)
            line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return 0;
}

void TextLineReader::prepareLine(std::vector<std::uint8_t> codes, const ConverterState &state)
{
    const auto formFeed = std::find(codes.begin(), codes.end(), kFormFeed);
    if (formFeed != codes.end()) {
        // Only the first form feed is split off here. Later ones stay in m_leftOver and are found
        // when that text passes through this method again.
        m_leftOver.assign(formFeed + 1, codes.end());
        m_haveLeftOver = true;
        codes.erase(formFeed, codes.end());
    }
    m_line.clear();
    // A tab stop of 0 would make the modulo below divide by zero.
    const unsigned tab = std::max(tabStop, 1u);
    for (std::uint8_t c : codes) {
        if (m_line.size() >= kMaxLineCharacters)
            break;
        if (c == kTab) {
            // A tab gives at least one space: with stops every 4 columns, one at column 5 fills up
            // to 8, and one at column 8 up to 12.
            do
                m_line.push_back(' ');
            while (m_line.size() % tab != 0 && m_line.size() < kMaxLineCharacters);
        } else {
            m_line.push_back(c);
        }
    }
    const unsigned advance = std::max(font.advance, 1u);
    const unsigned lineChars = state.width / advance;
    const unsigned marginChars = state.leftMargin / advance;
    // With a width of 1728, an advance of 12 and a left margin of 60, 144 - 5 = 139 characters
    // remain. A margin as wide as the line leaves none, where a plain unsigned subtraction would
    // wrap.
    m_line.resize(std::min<std::size_t>(m_line.size(),
                                        lineChars > marginChars ? lineChars - marginChars : 0));
}

int TextLineReader::readLine(ConverterState &state, int &length, bool &endOfPage, bool &morePages)
{
    length = static_cast<int>(state.width / 8);
    endOfPage = false;
    morePages = true;
    if (m_row == 0) {
        if (!m_lineHeld) {
            bool fromLeftOver = false;
            std::vector<std::uint8_t> codes;
            if (m_haveLeftOver) {
                codes = std::move(m_leftOver);
                m_leftOver.clear();
                m_haveLeftOver = false;
                fromLeftOver = true;
            } else {
                if (atEndOfFile()) {
                    morePages = false;
                    if (m_linesOnPage == 0) {
                        ++m_linesOnPage; // an empty file still gives a page: one blank line
                        return 0;
                    }
                    endOfPage = true;
                    return 0;
                }
                std::string raw;
                bool gotLine = false;
                if (const int rc = readFileLine(raw, gotLine))
                    return rc;
                // Progress is an estimate that allows two bytes for each line end; the cap keeps
                // files with bare newlines from passing their own size.
                state.bytesRead = std::min(state.bytesRead + raw.size() + 2, m_fileSize);
                codes = TextToGlyphCodes(raw);
            }
            prepareLine(std::move(codes), state);
            if (fromLeftOver && m_line.empty()) {
                // A form feed at the end of a line: the next page starts with the next line.
                endOfPage = true;
                morePages = m_haveLeftOver || !atEndOfFile();
                m_linesOnPage = 0;
                return 0;
            }
            ++m_linesOnPage;
            if (fromLeftOver || (linesPerPage != 0 && m_linesOnPage > linesPerPage)) {
                m_linesOnPage = 1;
                m_lineHeld = true;
                endOfPage = true;
                return 0;
            }
        }
        m_lineHeld = false;
        m_row = 1;
    }
    // Drawing is limited to the smaller of the line width and the buffer the caller supplied.
    const std::size_t rasterBytes = std::min<std::size_t>(state.width / 8, state.raster.size());
    RenderTextRow(font, m_line, m_row, std::span<std::uint8_t>(state.raster.data(), rasterBytes));
    // Only the bytes the text covers are reported, rounded up: 5 characters with an advance of 12
    // are 60 pixels, so 8 bytes.
    length = static_cast<int>((m_line.size() * font.advance + 7) / 8);
    // Rows run from 1 to font.rows; wrapping to 0 asks the next call for a new text line.
    if (++m_row > font.rows)
        m_row = 0;
    return 0;
}
