#pragma once

#include "converter.h"
#include "font/faxfont.h"
#include "monobitmap.h"

#include <functional>
#include <string>

enum TFaxInputDocumentType { idNone, idText, idTiff, idPcx, idDcx, idBmp, idBitmap, idUser };
enum TFaxResolution { frNormal, frHigh };
enum TFaxWidth { fwNormal, fwWide };

// TFaxCvtOptions: a set of these bits (the converter's option bits).
enum TFaxCvtOption : unsigned {
    coDoubleWidth = cvoDoubleWidth,
    coHalfHeight = cvoHalfHeight,
    coCenterImage = cvoCenterImage,
    coYield = cvoYield,
    coYieldOften = cvoYieldOften,
};

// The document-to-fax converter component: carries the settings, builds a converter core for
// each conversion and throws the exceptions of faxerrors.h for negative codes.
class TVfFaxConverter
{
public:
    using StatusEvent = std::function<void(
            TVfFaxConverter &sender, bool starting, bool ending, int pagesConverted,
            int linesConverted, long long bytesConverted, long long bytesToConvert, bool &abort)>;
    using OutputLineEvent = std::function<void(TVfFaxConverter &sender, const std::uint8_t *data,
                                               int length, bool endOfPage, bool morePages)>;
    using OpenUserFileEvent =
            std::function<void(TVfFaxConverter &sender, const std::string &fileName)>;
    using CloseUserFileEvent = std::function<void(TVfFaxConverter &sender)>;
    using ReadUserLineEvent = std::function<void(TVfFaxConverter &sender, std::uint8_t *data,
                                                 int &length, bool &endOfPage, bool &morePages)>;

    TVfFaxConverter() = default;
    virtual ~TVfFaxConverter() = default;
    TVfFaxConverter(const TVfFaxConverter &) = delete;
    TVfFaxConverter &operator=(const TVfFaxConverter &) = delete;

    TFaxInputDocumentType InputDocumentType() const { return m_inputDocumentType; }
    void SetInputDocumentType(TFaxInputDocumentType type) { m_inputDocumentType = type; }
    unsigned Options() const { return m_options; }
    // coYieldOften without coYield adds coYield.
    void SetOptions(unsigned options);
    TFaxResolution Resolution() const { return m_resolution; }
    void SetResolution(TFaxResolution resolution) { m_resolution = resolution; }
    // When set, a picture that tells its vertical resolution makes the fax fine from 150 lines
    // per inch up and standard below; Resolution holds for everything else (off by default).
    // Either way such a picture keeps its size: its rows are halved or doubled as the fax needs.
    bool ResolutionFromImage() const { return m_resolutionFromImage; }
    void SetResolutionFromImage(bool on) { m_resolutionFromImage = on; }
    TFaxWidth Width() const { return m_width; }
    void SetWidth(TFaxWidth width) { m_width = width; }
    unsigned TopMargin() const { return m_topMargin; }
    void SetTopMargin(unsigned lines) { m_topMargin = lines; }
    unsigned LeftMargin() const { return m_leftMargin; }
    void SetLeftMargin(unsigned pixels) { m_leftMargin = pixels; }
    unsigned LinesPerPage() const { return m_linesPerPage; }
    void SetLinesPerPage(unsigned lines) { m_linesPerPage = lines; }
    unsigned TabStop() const { return m_tabStop; }
    void SetTabStop(unsigned tabStop) { m_tabStop = tabStop; }
    const std::string &FontFile() const { return m_fontFile; }
    void SetFontFile(const std::string &name) { m_fontFile = name; }
    TFaxFont FontType() const { return m_fontType; }
    void SetFontType(TFaxFont type) { m_fontType = type; }
    const std::string &DocumentFile() const { return m_documentFile; }
    // Also sets OutFileName to the same name with the extension ".APF".
    void SetDocumentFile(const std::string &name);
    const std::string &OutFileName() const { return m_outFileName; }
    void SetOutFileName(const std::string &name) { m_outFileName = name; }
    const std::string &DefUserExtension() const { return m_defUserExtension; }
    void SetDefUserExtension(const std::string &extension) { m_defUserExtension = extension; }
    // Goes into the file header's sender ID; at most 20 characters are used.
    const std::string &StationID() const { return m_stationId; }
    void SetStationID(const std::string &id) { m_stationId = id; }

    StatusEvent OnStatus;
    OutputLineEvent OnOutputLine;
    OpenUserFileEvent OnOpenUserFile;
    CloseUserFileEvent OnCloseUserFile;
    ReadUserLineEvent OnReadUserLine;
    // Lets the caller's event loop run (coYield, coYieldOften); returns FaxError::GotQuitMsg to
    // end the conversion.
    std::function<int()> YieldCallback;

    // Converts DocumentFile into OutFileName with the reader of InputDocumentType.
    void ConvertToFaxFile();
    // Converts a bitmap (one page, 1 = black) into OutFileName.
    void BitmapToFaxFile(const MonoBitmap &bitmap);
    // Converts DocumentFile into OutFileName with a reader the caller makes (a picture loaded by
    // other means, for example), under this component's settings.
    void ConvertWithReader(std::unique_ptr<FaxLineReader> reader);

protected:
    // The event dispatchers; each calls its event when one is assigned.
    virtual bool Status(bool starting, bool ending, int pagesConverted, int linesConverted,
                        long long bytesConverted, long long bytesToConvert);
    virtual void OutputLine(const std::uint8_t *data, int length, bool endOfPage, bool morePages);
    virtual void OpenUserFile(const std::string &fileName);
    virtual void CloseUserFile();

private:
    friend class UserLineReader;
    std::unique_ptr<FaxLineReader> makeReader();
    ConverterPtr buildCore(std::unique_ptr<FaxLineReader> reader = nullptr);
    void readUserLine(std::uint8_t *data, int &length, bool &endOfPage, bool &morePages);

    TFaxInputDocumentType m_inputDocumentType = idNone;
    unsigned m_options = coDoubleWidth | coCenterImage | coYield;
    TFaxResolution m_resolution = frNormal;
    bool m_resolutionFromImage = false;
    TFaxWidth m_width = fwNormal;
    unsigned m_topMargin = 0;
    unsigned m_leftMargin = kDefaultLeftMargin;
    unsigned m_linesPerPage = 60;
    unsigned m_tabStop = 4;
    std::string m_fontFile = "VFFAX.FNT";
    TFaxFont m_fontType = ffStandard;
    std::string m_documentFile;
    std::string m_outFileName;
    std::string m_defUserExtension;
    std::string m_stationId;
};
