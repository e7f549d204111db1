#pragma once

#include "monobitmap.h"
#include "unpacker.h"

#include <functional>
#include <memory>
#include <string>

enum TAutoScaleMode { asNone, asDoubleHeight, asHalfWidth };

// TUnpackerOptions: a set of these bits.
enum TUnpackerOption : unsigned {
    uoYield = 1, // let the caller's event loop run every 16 lines (through YieldCallback)
    uoAbort = 2, // set while an unpack runs: ends it early
};

// The fax unpacker component: reads pages of an APF file as page bitmaps and answers questions
// about the file. Every method builds a fresh core from the properties; negative codes are
// thrown as the exceptions of faxerrors.h.
class TVfFaxUnpacker
{
public:
    using OutputLineEvent = std::function<void(TVfFaxUnpacker &sender, bool starting, bool ending,
                                               const std::uint8_t *data, int length, int pageNum)>;
    using StatusEvent =
            std::function<void(TVfFaxUnpacker &sender, const std::string &fileName, int pageNum,
                               long long bytesUnpacked, long long bytesToUnpack)>;

    TVfFaxUnpacker() = default;
    virtual ~TVfFaxUnpacker() = default;
    TVfFaxUnpacker(const TVfFaxUnpacker &) = delete;
    TVfFaxUnpacker &operator=(const TVfFaxUnpacker &) = delete;

    unsigned Options() const { return m_options; }
    // Setting uoAbort while an unpack runs (from a status or yield callback) stops it.
    void SetOptions(unsigned options);
    bool WhitespaceCompression() const { return m_whitespaceCompression; }
    void SetWhitespaceCompression(bool on) { m_whitespaceCompression = on; }
    unsigned WhitespaceFrom() const { return m_whitespaceFrom; }
    void SetWhitespaceFrom(unsigned lines) { m_whitespaceFrom = lines; }
    unsigned WhitespaceTo() const { return m_whitespaceTo; }
    void SetWhitespaceTo(unsigned lines) { m_whitespaceTo = lines; }
    bool Scaling() const { return m_scaling; }
    void SetScaling(bool on) { m_scaling = on; }
    unsigned HorizMult() const { return m_horizMult; }
    void SetHorizMult(unsigned v)
    {
        if (v)
            m_horizMult = v;
    }
    unsigned HorizDiv() const { return m_horizDiv; }
    void SetHorizDiv(unsigned v)
    {
        if (v)
            m_horizDiv = v;
    }
    unsigned VertMult() const { return m_vertMult; }
    void SetVertMult(unsigned v)
    {
        if (v)
            m_vertMult = v;
    }
    unsigned VertDiv() const { return m_vertDiv; }
    void SetVertDiv(unsigned v)
    {
        if (v)
            m_vertDiv = v;
    }
    TAutoScaleMode AutoScaleMode() const { return m_autoScaleMode; }
    void SetAutoScaleMode(TAutoScaleMode mode) { m_autoScaleMode = mode; }
    const std::string &InFileName() const { return m_inFileName; }
    // A name that differs not only in letter case also sets OutFileName (without extension).
    void SetInFileName(const std::string &name);
    const std::string &OutFileName() const { return m_outFileName; }
    void SetOutFileName(const std::string &name) { m_outFileName = name; }

    OutputLineEvent OnOutputLine;
    StatusEvent OnStatus;
    // Lets the caller's event loop run (uoYield); returns FaxError::GotQuitMsg to end the unpack.
    std::function<int()> YieldCallback;

    // The page count of InFileName; 0 when it cannot be read or is no APF file.
    unsigned GetPageCount();
    bool FaxIsFine();
    bool FaxIsWide();
    // Page `page` (1-based) as a bitmap (1 = black).
    MonoBitmap PageToBitmap(unsigned page);

protected:
    virtual void OutputLine(bool starting, bool ending, const std::uint8_t *data, int length,
                            int pageNum);
    virtual void Status(const std::string &fileName, int pageNum, long long bytesUnpacked,
                        long long bytesToUnpack);

private:
    void rebuildCore();
    ApfPageHeader firstPageHeader();

    unsigned m_options = uoYield;
    bool m_whitespaceCompression = false;
    unsigned m_whitespaceFrom = 0;
    unsigned m_whitespaceTo = 0;
    bool m_scaling = false;
    unsigned m_horizMult = 1, m_horizDiv = 1, m_vertMult = 1, m_vertDiv = 1;
    TAutoScaleMode m_autoScaleMode = asDoubleHeight;
    std::string m_inFileName;
    std::string m_outFileName;
    std::unique_ptr<UnpackerState> m_core;
    // Kept from core to core (with the open file), so that reading the pages in turn walks the
    // file once.
    std::shared_ptr<ApfPageIndex> m_pageIndex = std::make_shared<ApfPageIndex>();
};
