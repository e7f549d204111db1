/*
 * Turns text or bitmaps into an APF fax file. A reader fills the raster in the shared state row by
 * row, convertPages() merges or repeats rows and codes them, and PageWriter stores the lines and
 * passes them to the output callback. Reader, options and sizes are set on the state first;
 * ConvertFile() then runs the whole job. Errors travel back as non-zero codes, and a callback can
 * stop the work the same way.
 */
#include "converter.h"

#include "apf.h"
#include "bitmapreader.h"
#include "faxerrors.h"
#include "t4encoder.h"
#include "textreader.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <new>
#include <vector>

namespace {

// A bare trailing dot counts as no extension, and so does a name such as ".fax", whose only dot
// comes first.
bool hasExtension(const std::string &name)
{
    const std::filesystem::path path(name);
    return path.has_extension() && path.extension() != ".";
}

// The file system here may tell letter case apart where users do not ("LETTER.TXT" for
// "letter.txt"): an existing file is taken as it is, else a name in the same folder that
// differs only in case.
std::string resolveCase(const std::string &name)
{
    // The error-code forms are used so that an unreadable folder does not throw; the name then
    // comes back unchanged and the reader reports the problem on opening it.
    std::error_code ec;
    const std::filesystem::path path(name);
    if (std::filesystem::exists(path, ec))
        return name;
    const std::filesystem::path folder =
            path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    auto lower = [](std::string s) {
        for (char &c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string wanted = lower(path.filename().string());
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // The folder is put back only if the caller gave one, so "letter.txt" becomes "LETTER.TXT"
        // and not "./LETTER.TXT". Where several names match, the first one listed wins.
        if (lower(it->path().filename().string()) == wanted)
            return (path.has_parent_path() ? folder / it->path().filename() : it->path().filename())
                    .string();
    }
    return name;
}

// Lets the caller's event loop run; the quit answer ends the conversion.
int yieldNow(ConverterState &state)
{
    return state.yield ? state.yield() : 0;
}

// A true answer from the callback means stop. The kinds sent are 1 before the reader opens, 0
// after each row read and 2 once the pages are done.
int reportStatus(ConverterState &state, int kind)
{
    if (state.status && state.status(state, kind))
        return FaxError::ConvertAbort;
    return 0;
}

// Writes pages as the conversion loop makes them.
class PageWriter
{
public:
    PageWriter(ConverterState &state, ApfWriter &apf, const ConverterOutputLineCallback &outputLine)
        : m_state(state), m_apf(apf), m_outputLine(outputLine)
    { }

    // Every line of every page passes here, whatever reader made it: the one place where a
    // page is kept from growing longer than a fax page.
    int line(const std::uint8_t *code, std::size_t length)
    {
        if (const int rc = startPage())
            return rc;
        // Top margin lines and the second copies of double height count as well, since they
        // lengthen the page just as much.
        if (++m_pageLines > MaxPageLines(m_state.fine))
            return FaxError::PageTooLong;
        if (const int rc = m_apf.writeLine(code, length))
            return rc;
        if (m_outputLine)
            m_outputLine(m_state, code, length, false, false);
        return 0;
    }

    int endOfPage(bool morePages)
    {
        // A page that got no lines has not been started yet; this gives it a header before the
        // end-of-page record is written.
        if (const int rc = startPage())
            return rc;
        if (const int rc = m_apf.writeEndOfPage())
            return rc;
        m_pageStarted = false;
        m_pageLines = 0;
        if (m_outputLine) {
            // The APF writer makes its own end-of-page record, so the callback gets one built
            // here.
            std::uint8_t record[kEndOfPageLength];
            m_outputLine(m_state, record, MakeEndOfPage(record), true, morePages);
        }
        return 0;
    }

private:
    // Page headers are written on first use, so nothing is begun for a page before it has a line
    // or an end. Resolution and width are read from the state at that moment.
    int startPage()
    {
        if (m_pageStarted)
            return 0;
        m_pageStarted = true;
        const std::uint16_t flags =
                static_cast<std::uint16_t>(apfLineRecords | (m_state.fine ? apfFine : 0)
                                           | (m_state.width == 2048 ? apfWide : 0));
        return m_apf.beginPage(flags);
    }

    ConverterState &m_state;
    ApfWriter &m_apf;
    const ConverterOutputLineCallback &m_outputLine;
    bool m_pageStarted = false;
    std::uint32_t m_pageLines = 0;
};

// Runs until the reader reports a page end with no more pages. Each page is the top margin, the
// rows, then the end-of-page record.
int convertPages(ConverterState &state, PageWriter &writer)
{
    FaxLineReader &reader = *state.reader;
    bool morePages = true;
    while (morePages) {
        ++state.currentPage;
        state.currentLine = 0;
        std::uint8_t topLine[8];
        const std::size_t topLength = MakeTopMarginLine(state.width, topLine);
        for (std::uint32_t i = 0; i < state.topMargin; ++i)
            if (const int rc = writer.line(topLine, topLength))
                return rc;

        const std::size_t rasterBytes = state.width / 8;
        bool endOfPage = false;
        int length = 0;
        auto readNext = [&]() -> int {
            // Readers may fill only part of the row, as a centred bitmap does, so the remains of
            // the previous row must be cleared first.
            std::fill_n(state.raster.begin(), rasterBytes, 0);
            ++state.currentLine;
            if (const int rc = reader.readLine(state, length, endOfPage, morePages))
                return rc;
            return reportStatus(state, 0);
        };
        // Half height merges each pair of rows into one line, so that a rule one row thick is
        // kept whichever row it falls on; double height writes every line twice.
        std::vector<std::uint8_t> pendingRow;
        auto writeRaster = [&]() -> int {
            CompressRasterLine(state);
            for (int copies = state.doubleHeight ? 2 : 1; copies > 0; --copies)
                if (const int rc = writer.line(state.coded.data(), state.codedLength))
                    return rc;
            return 0;
        };
        if (const int rc = readNext())
            return rc;
        while (!endOfPage) {
            // With half height, rows 1 and 2 give one line: row 1 is put aside, then merged into
            // row 2. A third row is put aside and written after the loop, so 3 rows make 2 lines.
            // Without half height nothing is ever put aside, and the merge below does nothing.
            if (state.halfHeight && pendingRow.empty()) {
                pendingRow.assign(state.raster.begin(), state.raster.begin() + rasterBytes);
            } else {
                for (std::size_t i = 0; i < pendingRow.size(); ++i)
                    state.raster[i] |= pendingRow[i];
                pendingRow.clear();
                if (const int rc = writeRaster())
                    return rc;
            }
            if (const int rc = readNext())
                return rc;
            // Yields after rows 16, 32 and so on, and only with both options set; cvoYield alone
            // yields once a page.
            if ((state.options & cvoYield) && (state.options & cvoYieldOften)
                && state.currentLine % 16 == 0)
                if (const int rc = yieldNow(state))
                    return rc;
        }
        if (!pendingRow.empty()) { // the last row of a page of an odd count
            // The read that found the page end cleared the raster, so the saved row has to be put
            // back before coding.
            std::copy(pendingRow.begin(), pendingRow.end(), state.raster.begin());
            if (const int rc = writeRaster())
                return rc;
        }
        if (const int rc = writer.endOfPage(morePages))
            return rc;
        if (state.options & cvoYield)
            if (const int rc = yieldNow(state))
                return rc;
    }
    return 0;
}

} // namespace

// The new state takes over the reader. If memory runs out, the caller's old state is left as it
// was.
int InitConverter(ConverterPtr &state, std::unique_ptr<FaxLineReader> reader)
{
    try {
        state = std::make_unique<ConverterState>();
    } catch (const std::bad_alloc &) {
        return FaxError::OutOfMemory;
    }
    state->reader = std::move(reader);
    return 0;
}

void DoneConverter(ConverterPtr &state)
{
    state.reset();
}

int InitTextConverter(ConverterPtr &state)
{
    std::unique_ptr<TextLineReader> reader;
    try {
        reader = std::make_unique<TextLineReader>();
    } catch (const std::bad_alloc &) {
        return FaxError::OutOfMemory;
    }
    return InitConverter(state, std::move(reader));
}

int InitBitmapConverter(ConverterPtr &state)
{
    std::unique_ptr<BitmapLineReader> reader;
    try {
        reader = std::make_unique<BitmapLineReader>();
    } catch (const std::bad_alloc &) {
        return FaxError::OutOfMemory;
    }
    return InitConverter(state, std::move(reader));
}

// Only the pointer is kept, so the bitmap must live until the conversion is over. A state made
// with another kind of reader is refused.
int SetBitmapHandle(ConverterState &state, const MonoBitmap *bitmap)
{
    auto *reader = dynamic_cast<BitmapLineReader *>(state.reader.get());
    if (!reader || !bitmap || bitmap->isNull())
        return FaxError::BadArgument;
    reader->bitmap = bitmap;
    return 0;
}

// Adds to the options already set; switching one off takes ClearConverterOptions().
void SetConverterOptions(ConverterState &state, std::uint16_t options)
{
    state.options = static_cast<std::uint16_t>(state.options | options);
}

void ClearConverterOptions(ConverterState &state, std::uint16_t options)
{
    state.options = static_cast<std::uint16_t>(state.options & ~options);
}

void SetMargins(ConverterState &state, std::uint32_t left, std::uint32_t top)
{
    state.leftMargin = left;
    state.topMargin = top;
}

void SetResolution(ConverterState &state, bool fine)
{
    state.fine = fine;
}

// Takes a code, not pixels: 1 gives 1728 and 2 gives 2048. Other values leave the width as it was.
int SetWidth(ConverterState &state, int width)
{
    if (width != 1 && width != 2)
        return FaxError::BadArgument;
    state.width = width == 2 ? 2048 : 1728;
    return 0;
}

void SetStationID(ConverterState &state, const std::string &id)
{
    // With 19 plain letters and a two-byte character, the size is 21 and the cut at 20 would split
    // that character, so the length backs up to 19 and the character is dropped whole.
    std::size_t length = std::min<std::size_t>(id.size(), 20);
    // Do not cut a UTF-8 character in two: back up over continuation bytes.
    if (length < id.size())
        while (length > 0 && (static_cast<unsigned char>(id[length]) & 0xC0) == 0x80)
            --length;
    state.stationId = id.substr(0, length);
}

void SetStatusCallback(ConverterState &state, ConverterStatusCallback status)
{
    state.status = std::move(status);
}

int SetTabStop(ConverterState &state, unsigned tabStop)
{
    auto *reader = dynamic_cast<TextLineReader *>(state.reader.get());
    if (!reader)
        return FaxError::BadArgument;
    // Zero keeps the present tab stop and still counts as success.
    if (tabStop != 0)
        reader->tabStop = tabStop;
    return 0;
}

int SetLinesPerPage(ConverterState &state, unsigned linesPerPage)
{
    auto *reader = dynamic_cast<TextLineReader *>(state.reader.get());
    if (!reader)
        return FaxError::BadArgument;
    reader->linesPerPage = linesPerPage;
    return 0;
}

int LoadConverterFont(ConverterState &state, TFaxFont type, const std::string &fontFile)
{
    auto *reader = dynamic_cast<TextLineReader *>(state.reader.get());
    if (!reader)
        return FaxError::BadArgument;
    // The font is loaded for the resolution set now, so SetResolution() has to come first;
    // changing it later does not reload the font. A failed load replaces the earlier font too.
    reader->font = LoadFaxFont(type, state.fine, fontFile);
    return reader->font.loaded ? 0 : FaxError::FontNotFound;
}

std::size_t CompressRasterLine(ConverterState &state)
{
    assert(state.width == 1728 || state.width == 2048);
    state.codedLength = CompressRasterLine(state.raster.data(), state.width, state.leftMargin,
                                           state.doubleWidth, state.coded.data());
    // A coded line must fit in one line record of the APF file.
    assert(state.codedLength <= kApfMaxLineRecord);
    return state.codedLength;
}

void SetOutputLineCallback(ConverterState &state, ConverterOutputLineCallback callback)
{
    state.outputLine = std::move(callback);
}

// With no output name, "letter.txt" gives "letter.APF" in the input's folder. A given name "out"
// becomes "out.APF", while "out.fax" is kept.
std::string ConverterOutputName(const std::string &input, const std::string &output)
{
    if (!output.empty())
        return hasExtension(output) ? output : output + ".APF";
    std::filesystem::path path(input);
    path.replace_extension(".APF");
    return path.string();
}

// Settles the names, converts into a part file, then gives it the final name. Both names are fixed
// before anything is created, as the check for input and output being the same file depends on
// them.
int ConvertFile(ConverterState &state, const std::string &input, const std::string &output)
{
    if (!state.reader)
        return FaxError::BadArgument;
    state.outputFileName = ConverterOutputName(input, output);
    state.inputFileName = input;
    const std::string extension = state.reader->defaultExtension();
    if (!input.empty() && !hasExtension(input) && !extension.empty())
        state.inputFileName = input + "." + extension;
    state.inputFileName = resolveCase(state.inputFileName);
    // Creating the output first would destroy an input of the same name before it is read.
    std::error_code ec;
    // Asks the file system and does not compare names, so two different paths to one file are
    // caught as well.
    if (std::filesystem::exists(state.outputFileName, ec)
        && std::filesystem::equivalent(state.inputFileName, state.outputFileName, ec))
        return FaxError::BadArgument;
    state.currentPage = 0;
    state.currentLine = 0;

    // The fax is written beside its final name and renamed at the end, so a conversion that
    // fails half-way never destroys a fax file that had the name before.
    const std::string partName = state.outputFileName + ".part";
    ApfWriter apf;
    int rc = apf.create(partName);
    if (rc == 0) {
        PageWriter writer(state, apf, state.outputLine);
        // Reported before the reader opens, so the callback can refuse the job before the input is
        // touched.
        rc = reportStatus(state, 1);
        if (rc == 0)
            rc = state.reader->open(state, state.inputFileName);
        if (rc == 0) {
            rc = convertPages(state, writer);
            // Sent after a failed conversion too, and the answer is ignored because there is
            // nothing left to stop. If the reader did not open, neither this nor close() is
            // called.
            reportStatus(state, 2);
            state.reader->close(state);
        }
    }
    // Removed whether or not the conversion worked, and only after the reader has closed. Clearing
    // the name keeps a later run from deleting it again.
    if (!state.workFileToDelete.empty()) {
        std::remove(state.workFileToDelete.c_str());
        state.workFileToDelete.clear();
    }
    if (rc == 0)
        rc = apf.finish(state.stationId, DosDateTimeNow());
    else
        apf.abort();
    if (rc == 0) {
        // The part file lies in the same folder as the final one, so this is a plain rename that
        // replaces an older fax in one step. If it fails, the part file is deleted and the
        // system's error is returned.
        std::filesystem::rename(partName, state.outputFileName, ec);
        if (ec) {
            std::remove(partName.c_str());
            rc = IoErrorCode(ec.value(), true);
        }
    }
    return rc;
}
