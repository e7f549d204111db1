#pragma once

#include "faxreader.h"
#include "font/faxfont.h"

#include <cstdio>
#include <string>
#include <vector>

// The converter's text reader: draws a text file line by line in the built-in fax font.
// Form feeds start a new page, tabs are expanded, and a page holds at most `linesPerPage` text
// lines (0 = no limit). A line that is valid UTF-8 is drawn character by character; any other
// line byte by byte as ISO 8859-1.
class TextLineReader : public FaxLineReader
{
public:
    static constexpr std::size_t kMaxLineCharacters = 144;

    TextLineReader();
    ~TextLineReader() override;

    std::string defaultExtension() const override { return "TXT"; }
    int open(ConverterState &state, const std::string &fileName) override;
    int readLine(ConverterState &state, int &length, bool &endOfPage, bool &morePages) override;
    void close(ConverterState &state) override;

    unsigned tabStop = 4;
    unsigned linesPerPage = 0;
    FaxFont font;

private:
    // Reads the next line of the file (up to its end of line) into `line`; false at end of file.
    int readFileLine(std::string &line, bool &gotLine);
    int fillBuffer();
    bool atEndOfFile();
    // Splits at a form feed, expands tabs, cuts to what fits on the line.
    void prepareLine(std::vector<std::uint8_t> codes, const ConverterState &state);

    std::FILE *m_file = nullptr;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_bufferUsed = 0;
    std::size_t m_bufferPos = 0;
    bool m_eof = false;
    std::uint64_t m_fileSize = 0;

    std::vector<std::uint8_t> m_line; // glyph codes of the current text line
    std::vector<std::uint8_t> m_leftOver; // text after a form feed
    bool m_haveLeftOver = false;
    bool m_lineHeld = false; // the current line starts the next page
    unsigned m_row = 0; // pixel row being drawn, 0 = a new line is needed
    unsigned m_linesOnPage = 0;
};
