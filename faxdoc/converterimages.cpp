// The image file readers of faxdoc/images for the converter component.
#include "faxconverter.h"
#include "imagelinereader.h"

std::unique_ptr<FaxLineReader> MakeConverterImageReader(TFaxInputDocumentType type)
{
    switch (type) {
    case idTiff:
        return MakeImageLineReader(ImageFileType::Tiff);
    case idPcx:
        return MakeImageLineReader(ImageFileType::Pcx);
    case idDcx:
        return MakeImageLineReader(ImageFileType::Dcx);
    case idBmp:
        return MakeImageLineReader(ImageFileType::Bmp);
    default:
        return nullptr;
    }
}
