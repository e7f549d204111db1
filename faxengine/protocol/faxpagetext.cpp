/*
 * Makes coded scan lines in memory and returns them as byte arrays; nothing is sent from here.
 * Text is turned into glyph codes, drawn one pixel row at a time into a raster and compressed row
 * by row. The remaining functions decode cover text and choose the page modulation.
 */
#include "faxengine/protocol/faxpagetext.h"

#include "faxreader.h"
#include "t4encoder.h"

#include <vector>

namespace {
unsigned LineWidth(bool wide)
{
    return wide ? 2048 : 1728;
}
} // namespace

QByteArray CodedBlankLine(bool wide)
{
    std::uint8_t out[16] = {};
    const std::size_t n = MakeBlankLine(LineWidth(wide), out);
    return QByteArray(reinterpret_cast<const char *>(out), static_cast<qsizetype>(n));
}

QList<QByteArray> RenderTextLine(const FaxFont &font, const QString &text, bool wide)
{
    QList<QByteArray> rows;
    // Without a font the list is empty, so the caller sends no rows for this text.
    if (!font.loaded)
        return rows;
    const unsigned width = LineWidth(wide);
    const QByteArray utf8 = text.toUtf8();
    const std::vector<std::uint8_t> glyphs =
            TextToGlyphCodes(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    // One bit per pixel: 216 bytes for 1728 pixels, 256 for 2048.
    std::vector<std::uint8_t> raster(width / 8);
    std::vector<std::uint8_t> coded(kMaxCodedLine);
    for (unsigned row = 1; row <= font.rows; ++row) {
        // The raster is reused, so it is cleared for each row or the pixels of the row above would
        // remain.
        std::fill(raster.begin(), raster.end(), 0);
        RenderTextRow(font, glyphs, row, raster, kDefaultLeftMargin);
        const std::size_t n = CompressRasterLine(raster.data(), width, 0, false, coded.data());
        rows.append(QByteArray(reinterpret_cast<const char *>(coded.data()),
                               static_cast<qsizetype>(n)));
    }
    return rows;
}

QByteArray CodedEndOfPage()
{
    std::uint8_t out[kEndOfPageLength] = {};
    const std::size_t n = MakeEndOfPage(out);
    return QByteArray(reinterpret_cast<const char *>(out), static_cast<qsizetype>(n));
}

QString DecodeTextLine(const QByteArray &raw)
{
    QByteArray line = raw;
    // Takes off every trailing CR and LF, so both "\n" and "\r\n" endings go.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const std::string_view view(line.constData(), static_cast<size_t>(line.size()));
    // The fallback cannot fail, as every byte is a character in ISO 8859-1.
    return IsValidUtf8(view) ? QString::fromUtf8(line) : QString::fromLatin1(line);
}

std::string PageModulation(const ModemData &modem)
{
    // Without the matching short-training flag the code falls through and "121" or "145" is
    // returned unchanged.
    if (modem.modulation == "121" && modem.shortTraining12000)
        return "122";
    if (modem.modulation == "145" && modem.shortTraining14400)
        return "146";
    return modem.modulation;
}
