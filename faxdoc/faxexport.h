#pragma once

#include "faxpagesink.h"

#include <functional>
#include <memory>
#include <string>

// Saving the pages of an APF fax file as a PDF or a TIFF Class F file, each page at its true
// size and resolution.

enum class FaxExportFormat { Pdf, Tiff };

// The format an output name asks for by its extension (".pdf"; ".tif" or ".tiff"; any letter
// case); false for any other name.
bool FaxExportFormatFromName(const std::string &fileName, FaxExportFormat &format);

std::unique_ptr<FaxPageSink> MakeFaxPageSink(FaxExportFormat format);

struct FaxExportJob
{
    std::string inFileName;
    std::string outFileName;
    FaxExportFormat format = FaxExportFormat::Pdf;
    unsigned firstPage = 1;
    unsigned lastPage = 0; // 0: the last page of the file
    // Told before each page (page, first, last); returning false stops the export.
    std::function<bool(unsigned page, unsigned first, unsigned last)> progress;
};

// Writes the pages firstPage..lastPage into the output file. A failed or stopped export leaves
// no output file behind. Returns 0, FaxError::ConvertAbort when stopped, FaxError::BadArgument
// for a page range outside the file, or the error of reading or writing; `failedFile` then
// names the file the error belongs to (the input or the output).
int ExportFax(const FaxExportJob &job, std::string *failedFile = nullptr);
