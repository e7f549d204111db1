// Builds without the image file readers convert no image files.
#include "faxconverter.h"

std::unique_ptr<FaxLineReader> MakeConverterImageReader(TFaxInputDocumentType)
{
    return nullptr;
}
