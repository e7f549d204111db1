/*
 * Finds out what kind of document a file is, or takes the kind from a name, and runs the converter
 * with the matching reader. Text, TIFF, PCX, DCX and BMP go through the converter's own input
 * types; pictures, PDF and PostScript go through line readers handed to ConvertWithReader. The
 * caller sets the converter's file names first, as ConvertDocument changes only the input type
 * and, for a while, the left margin.
 */
#include "anydocument.h"

#include "documentrenderer.h"
#include "faxerrors.h"
#include "faxtiffsource.h"
#include "qtpicture.h"

#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cctype>
#include <filesystem>

std::optional<DocumentType> DocumentTypeFromName(const std::string &name)
{
    static const std::pair<const char *, DocumentType> names[] = {
        { "text", DocumentType::Text }, { "tiff", DocumentType::Tiff },
        { "pcx", DocumentType::Pcx },   { "dcx", DocumentType::Dcx },
        { "bmp", DocumentType::Bmp },   { "image", DocumentType::Picture },
        { "pdf", DocumentType::Pdf },   { "ps", DocumentType::PostScript },
    };
    // The match is exact and case-sensitive: "TIFF" gives nullopt.
    for (const auto &[text, type] : names)
        if (name == text)
            return type;
    return std::nullopt;
}

DocumentType DocumentTypeOfFile(const std::string &fileName)
{
    // Content comes before the extension, so a PDF named "scan.txt" is still Pdf. A file that
    // cannot be opened counts as Unknown here and is judged by its extension, without an
    // exception.
    switch (DocumentKindOf(QString::fromStdString(fileName))) {
    case DocumentKind::Pdf:
        return DocumentType::Pdf;
    case DocumentKind::PostScript:
        return DocumentType::PostScript;
    case DocumentKind::Unknown:
        break;
    }
    std::string ext = std::filesystem::path(fileName).extension().string();
    // The unsigned char parameter matters: tolower is undefined for negative values, which
    // non-ASCII bytes can be as plain char.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == ".txt" || ext == ".text" || ext == ".asc")
        return DocumentType::Text;
    if (ext == ".tif" || ext == ".tiff")
        return DocumentType::Tiff;
    if (ext == ".pcx")
        return DocumentType::Pcx;
    if (ext == ".dcx")
        return DocumentType::Dcx;
    if (ext == ".bmp")
        return DocumentType::Bmp;
    if (!QImageReader::imageFormat(QString::fromStdString(fileName)).isEmpty())
        return DocumentType::Picture;
    return DocumentType::Text;
}

namespace {

void convertWithType(TVfFaxConverter &converter, TFaxInputDocumentType type)
{
    converter.SetInputDocumentType(type);
    converter.ConvertToFaxFile();
}

} // namespace

void ConvertDocument(TVfFaxConverter &converter, DocumentType type)
{
    switch (type) {
    case DocumentType::Text:
        return convertWithType(converter, idText);
    case DocumentType::Tiff:
        // Only EBadGraphicsFormat leads to the second reader; other exceptions go straight to the
        // caller.
        try {
            return convertWithType(converter, idTiff);
        } catch (const EBadGraphicsFormat &) {
            // Compressed or otherwise beyond the built-in reader: libtiff reads it.
            return converter.ConvertWithReader(MakeFaxTiffLineReader());
        }
    case DocumentType::Pcx:
        return convertWithType(converter, idPcx);
    case DocumentType::Dcx:
        return convertWithType(converter, idDcx);
    case DocumentType::Bmp:
        return convertWithType(converter, idBmp);
    case DocumentType::Picture:
        return converter.ConvertWithReader(MakePictureLineReader());
    case DocumentType::Pdf:
    case DocumentType::PostScript: {
        // The document reader takes the left margin off its line width, so it must be 0 before the
        // conversion starts. The old value is put back on success and on failure, leaving the
        // caller's setting unchanged.
        const unsigned margin = converter.LeftMargin();
        converter.SetLeftMargin(0);
        try {
            converter.ConvertWithReader(MakeDocumentLineReader());
        } catch (...) {
            converter.SetLeftMargin(margin);
            throw;
        }
        converter.SetLeftMargin(margin);
        return;
    }
    }
}
