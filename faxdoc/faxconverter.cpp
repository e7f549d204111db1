/*
 * Runs conversions under the settings kept in TVfFaxConverter. The three conversion methods each
 * call buildCore, which makes a fresh core with its reader and copies the settings into it, and
 * then pass the core to ConvertFile. Result codes go through CheckFaxResult. The core's callbacks
 * and UserLineReader refer back to the component, so its virtual methods and events run in the
 * middle of a conversion and the component must outlive the core.
 */
#include "faxconverter.h"

#include "bitmapreader.h"
#include "faxerrors.h"
#include "imagelinereader.h"
#include "textreader.h"

#include <filesystem>

// The reader for idUser: the caller's events give the lines.
class UserLineReader : public FaxLineReader
{
public:
    explicit UserLineReader(TVfFaxConverter &owner) : m_owner(owner) { }

    std::string defaultExtension() const override { return m_owner.DefUserExtension(); }
    // The event has no result to pass on, so it can stop the opening only by throwing.
    int open(ConverterState &, const std::string &fileName) override
    {
        m_owner.OpenUserFile(fileName);
        return 0;
    }
    // The values set here are the answer when the event is missing or leaves them alone: a full
    // row (1728 pixels give 216 bytes), the page ended and no page after it. A handler with more
    // lines to give must therefore clear endOfPage itself.
    int readLine(ConverterState &state, int &length, bool &endOfPage, bool &morePages) override
    {
        length = static_cast<int>(state.width / 8);
        endOfPage = true;
        morePages = false;
        m_owner.readUserLine(state.raster.data(), length, endOfPage, morePages);
        return 0;
    }
    void close(ConverterState &) override { m_owner.CloseUserFile(); }

private:
    TVfFaxConverter &m_owner;
};

void TVfFaxConverter::SetOptions(unsigned options)
{
    if ((options & coYieldOften) && !(options & coYield))
        options |= coYield;
    m_options = options;
}

// Replaces any output name set earlier, so SetOutFileName has to be called after this.
// "letter.txt" and "letter" both give "letter.APF".
void TVfFaxConverter::SetDocumentFile(const std::string &name)
{
    m_documentFile = name;
    std::filesystem::path out(name);
    out.replace_extension(".APF");
    m_outFileName = out.string();
}

std::unique_ptr<FaxLineReader> TVfFaxConverter::makeReader()
{
    switch (m_inputDocumentType) {
    case idText:
        return std::make_unique<TextLineReader>();
    case idTiff:
        return MakeImageLineReader(ImageFileType::Tiff);
    case idPcx:
        return MakeImageLineReader(ImageFileType::Pcx);
    case idDcx:
        return MakeImageLineReader(ImageFileType::Dcx);
    case idBmp:
        return MakeImageLineReader(ImageFileType::Bmp);
    case idBitmap:
        return std::make_unique<BitmapLineReader>();
    case idUser:
        return std::make_unique<UserLineReader>(*this);
    // With nothing to read from, the result is null; ConvertToFaxFile tests for that.
    case idNone:
        break;
    }
    return nullptr;
}

ConverterPtr TVfFaxConverter::buildCore(std::unique_ptr<FaxLineReader> reader)
{
    ConverterPtr core;
    // A reader passed in wins over the one m_inputDocumentType would select.
    CheckFaxResult(InitConverter(core, reader ? std::move(reader) : makeReader()));
    // The new core comes with default options. They are wiped first, or an option switched off in
    // this component could survive from them.
    ClearConverterOptions(*core, 0xFFFF);
    // Only the low five bits reach the core; higher bits stay in m_options without effect here.
    SetConverterOptions(*core, static_cast<std::uint16_t>(m_options & 0x1F));
    SetMargins(*core, m_leftMargin, m_topMargin);
    ::SetResolution(*core, m_resolution == frHigh);
    core->resolutionFromImage = m_resolutionFromImage;
    CheckFaxResult(::SetWidth(*core, m_width == fwWide ? 2 : 1));
    ::SetStationID(*core, m_stationId);
    // Kind 1 is the start and 2 the end; for other kinds both flags are false. The returned value
    // is the abort wish of the OnStatus handler.
    SetStatusCallback(*core, [this](ConverterState &state, int kind) {
        return Status(kind == 1, kind == 2, static_cast<int>(state.currentPage),
                      static_cast<int>(state.currentLine), static_cast<long long>(state.bytesRead),
                      static_cast<long long>(state.bytesToRead));
    });
    core->yield = YieldCallback;
    // Decided once for each core: an event assigned after this point gets no lines from the
    // running conversion.
    if (OnOutputLine) {
        SetOutputLineCallback(
                *core,
                [this](ConverterState &, const std::uint8_t *data, std::size_t length, bool eop,
                       bool more) { OutputLine(data, static_cast<int>(length), eop, more); });
    }
    // The text setters return -1002 for another reader, which would turn every picture conversion
    // into an exception without this test.
    if (dynamic_cast<TextLineReader *>(core->reader.get())) {
        CheckFaxResult(::SetTabStop(*core, m_tabStop));
        CheckFaxResult(::SetLinesPerPage(*core, m_linesPerPage));
        // Has to come after SetResolution, because the font rows are doubled for fine resolution
        // while loading.
        CheckFaxResult(LoadConverterFont(*core, m_fontType, m_fontFile));
    }
    return core;
}

void TVfFaxConverter::ConvertToFaxFile()
{
    ConverterPtr core = buildCore();
    if (!core->reader)
        RaiseFaxError(FaxError::BadArgument); // idNone: nothing to read with
    CheckFaxResult(ConvertFile(*core, m_documentFile, m_outFileName));
}

void TVfFaxConverter::ConvertWithReader(std::unique_ptr<FaxLineReader> reader)
{
    // Tested before buildCore, which would take a null reader as a request to make one from
    // m_inputDocumentType.
    if (!reader)
        RaiseFaxError(FaxError::BadArgument);
    ConverterPtr core = buildCore(std::move(reader));
    CheckFaxResult(ConvertFile(*core, m_documentFile, m_outFileName));
}

void TVfFaxConverter::BitmapToFaxFile(const MonoBitmap &bitmap)
{
    // makeReader looks only at the member, so the type is switched for this one conversion and put
    // back on both the normal and the throwing path.
    const TFaxInputDocumentType saved = m_inputDocumentType;
    m_inputDocumentType = idBitmap;
    try {
        ConverterPtr core = buildCore();
        // The core gets only the address; the caller's bitmap stays in place until ConvertFile
        // returns.
        CheckFaxResult(SetBitmapHandle(*core, &bitmap));
        CheckFaxResult(ConvertFile(*core, m_documentFile, m_outFileName));
    } catch (...) {
        m_inputDocumentType = saved;
        throw;
    }
    m_inputDocumentType = saved;
}

bool TVfFaxConverter::Status(bool starting, bool ending, int pagesConverted, int linesConverted,
                             long long bytesConverted, long long bytesToConvert)
{
    // Starts as false, so the conversion goes on without a handler or with one that ignores the
    // flag.
    bool abort = false;
    if (OnStatus)
        OnStatus(*this, starting, ending, pagesConverted, linesConverted, bytesConverted,
                 bytesToConvert, abort);
    return abort;
}

void TVfFaxConverter::OutputLine(const std::uint8_t *data, int length, bool endOfPage,
                                 bool morePages)
{
    if (OnOutputLine)
        OnOutputLine(*this, data, length, endOfPage, morePages);
}

void TVfFaxConverter::OpenUserFile(const std::string &fileName)
{
    if (OnOpenUserFile)
        OnOpenUserFile(*this, fileName);
}

void TVfFaxConverter::CloseUserFile()
{
    if (OnCloseUserFile)
        OnCloseUserFile(*this);
}

void TVfFaxConverter::readUserLine(std::uint8_t *data, int &length, bool &endOfPage,
                                   bool &morePages)
{
    if (OnReadUserLine)
        OnReadUserLine(*this, data, length, endOfPage, morePages);
}
