#pragma once

#include "faxconverter.h"

#include <optional>
#include <string>

// Every kind of document the programs turn into faxes, and the reader each one takes: what
// `vnfax convert`, the fax printer driver and the programs' import share.
enum class DocumentType { Text, Tiff, Pcx, Dcx, Bmp, Picture, Pdf, PostScript };

// "text", "tiff", "pcx", "dcx", "bmp", "image", "pdf", "ps".
std::optional<DocumentType> DocumentTypeFromName(const std::string &name);

// PDF and PostScript by their first bytes; then the extension (.txt, .tif/.tiff, .pcx, .dcx,
// .bmp); then any picture Qt recognises by its content; everything else is text.
DocumentType DocumentTypeOfFile(const std::string &fileName);

// Converts converter.DocumentFile() into converter.OutFileName() with the reader of `type`.
// PDF and PostScript pages fill the whole line (the page keeps its own margins, so the left
// margin is set to 0). TIFF files the built-in reader does not take (G3, G4 and other
// compressions) are read through libtiff. Throws the exceptions of faxerrors.h.
void ConvertDocument(TVfFaxConverter &converter, DocumentType type);
