/*
 * Wraps the unpacker core as a component with properties and events. Page count, header queries
 * and page unpacking each start by building a new core from the current properties, so a changed
 * property takes effect at the next operation. The core's callbacks are forwarded to OnOutputLine
 * and OnStatus. Negative codes become exceptions, except in GetPageCount.
 */
#include "faxunpacker.h"

#include "faxerrors.h"

#include <algorithm>
#include <cctype>

namespace {

bool equalIgnoringCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x))
                       == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string withoutExtension(const std::string &name)
{
    const std::size_t dot = name.find_last_of('.');
    const std::size_t slash = name.find_last_of("/\\");
    // A dot before the last slash belongs to a directory: "docs.old/fax" has its dot at 4 and its
    // slash at 8, and stays whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name;
    return name.substr(0, dot);
}

} // namespace

void TVfFaxUnpacker::SetOptions(unsigned options)
{
    m_options = options;
    // Other options wait for the next rebuildCore; an abort is set on the existing core at once,
    // so an event handler can stop a running operation. The next rebuild clears it again.
    if ((options & uoAbort) && m_core)
        m_core->flags = static_cast<std::uint16_t>(m_core->flags | ufAbort);
}

void TVfFaxUnpacker::SetInFileName(const std::string &name)
{
    // Compared before the input name is replaced. A new name resets the output name ("in/fax.apf"
    // gives "in/fax"); a change of letter case alone keeps an output name set earlier.
    if (!equalIgnoringCase(name, m_inFileName))
        m_outFileName = withoutExtension(name);
    m_inFileName = name;
}

// m_core is assigned last, so an exception on the way leaves it empty, not half configured. The
// callbacks hold this component's address, so it must stay in place while the core is in use.
void TVfFaxUnpacker::rebuildCore()
{
    // The file the last core read stays open for the next one, with its page index.
    std::unique_ptr<ApfReader> file = m_core ? std::move(m_core->file) : nullptr;
    m_core.reset();
    std::unique_ptr<UnpackerState> core;
    CheckFaxResult(InitUnpacker(
            core,
            [this](UnpackerState &state, int kind, const std::uint8_t *data, std::size_t length) {
                // Kind 1 starts and kind 2 ends; with any other kind both flags are false.
                OutputLine(kind == 1, kind == 2, data, static_cast<int>(length),
                           static_cast<int>(state.page));
            }));
    SetUnpackStatusCallback(*core,
                            [this](UnpackerState &, const std::string &fileName, unsigned page,
                                   std::uint64_t unpacked, std::uint64_t toUnpack) {
                                Status(fileName, static_cast<int>(page),
                                       static_cast<long long>(unpacked),
                                       static_cast<long long>(toUnpack));
                            });
    core->yield = YieldCallback;
    core->pageIndex = m_pageIndex;
    core->file = std::move(file);
    // Has to come before the flags are set from the properties below, or it would wipe them.
    ClearUnpackFlags(*core, 0xFFFF);
    if (m_options & uoYield)
        SetUnpackFlags(*core, ufYield);
    if (m_autoScaleMode == asDoubleHeight)
        SetUnpackFlags(*core, ufDoubleHeight);
    else if (m_autoScaleMode == asHalfWidth)
        SetUnpackFlags(*core, ufHalfWidth);
    if (m_whitespaceCompression)
        CheckFaxResult(SetWhitespace(*core, m_whitespaceFrom, m_whitespaceTo));
    // A factor of 0 counts as 1, so 0/2 scales as 1/2 and no divisor is zero.
    if (m_scaling)
        ::SetScaling(*core, std::max(m_horizMult, 1u), std::max(m_horizDiv, 1u),
                     std::max(m_vertMult, 1u), std::max(m_vertDiv, 1u));
    m_core = std::move(core);
}

unsigned TVfFaxUnpacker::GetPageCount()
{
    rebuildCore();
    ApfFileHeader header;
    // An unreadable file gives 0 here instead of an exception, so a caller cannot tell it from a
    // file without pages.
    if (ReadFaxHeader(m_inFileName, header) != 0)
        return 0;
    return header.pageCount();
}

ApfPageHeader TVfFaxUnpacker::firstPageHeader()
{
    rebuildCore();
    ApfPageHeader header;
    CheckFaxResult(GetPageHeader(m_inFileName, 1, header, m_pageIndex.get()));
    return header;
}

bool TVfFaxUnpacker::FaxIsFine()
{
    // Page 1 answers for the whole file; later pages may have another resolution.
    return firstPageHeader().isFine();
}

bool TVfFaxUnpacker::FaxIsWide()
{
    return firstPageHeader().isWide();
}

MonoBitmap TVfFaxUnpacker::PageToBitmap(unsigned page)
{
    rebuildCore();
    MonoBitmap bitmap;
    // Page 0 is no page; the reader knows it only as an argument error.
    CheckFaxResult(UnpackPageToBitmap(*m_core, m_inFileName, page, true, bitmap));
    return bitmap;
}

void TVfFaxUnpacker::OutputLine(bool starting, bool ending, const std::uint8_t *data, int length,
                                int pageNum)
{
    if (OnOutputLine)
        OnOutputLine(*this, starting, ending, data, length, pageNum);
}

void TVfFaxUnpacker::Status(const std::string &fileName, int pageNum, long long bytesUnpacked,
                            long long bytesToUnpack)
{
    if (OnStatus)
        OnStatus(*this, fileName, pageNum, bytesUnpacked, bytesToUnpack);
}
