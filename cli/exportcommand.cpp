/*
 * Checks the arguments of the export command, builds one job from them and hands it to ExportFax,
 * which does the export. The command line is checked before the fax file's header is read, because
 * the page range can be settled only when the header has given the page count. A step that fails
 * returns its exit code at once, so ExportFax runs only for a job that passed them all.
 */
#include "commands.h"

#include "clicommon.h"
#include "faxerrors.h"
#include "faxexport.h"
#include "unpacker.h"

#include <QCommandLineParser>

#include <climits>
#include <filesystem>
#include <iostream>

namespace {

const char kHelp[] = R"(Usage: vnfax export FILE.APF OUT.pdf|OUT.tif [--pages A-B]

Saves the pages of a fax file as a PDF file (one page per fax page at its true size, 1-bit
images coded with CCITT Group 4) or as a multi-page TIFF Class F file (Group 3, one page per
directory), chosen by OUT's extension: .pdf, .tif or .tiff.

  --pages A-B    only pages A to B (1 = the first); "--pages N" is page N alone
)";

// "A-B" or "N" into first and last; false for anything else.
bool parsePageRange(const QString &text, int &first, int &last)
{
    // Splitting decides the form: "7" gives one part and sets both ends to 7, "2-5" gives two, and
    // "2-5-7" gives three and is refused. "5-2" fails the last test, first <= last.
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() == 1)
        return parseNumber(parts[0].trimmed(), 1, INT_MAX, first)
                && parseNumber(parts[0].trimmed(), 1, INT_MAX, last);
    return parts.size() == 2 && parseNumber(parts[0].trimmed(), 1, INT_MAX, first)
            && parseNumber(parts[1].trimmed(), 1, INT_MAX, last) && first <= last;
}

bool sameFile(const std::string &a, const std::string &b)
{
    // The files themselves are compared, so a link or another spelling of the same path counts as
    // the same file. The error code form returns false instead of throwing, as for an output that
    // does not exist yet.
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

} // namespace

int runExport(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption pagesOption(QStringLiteral("pages"), QString(), QStringLiteral("a-b"));
    parser.addOption(pagesOption);
    if (const auto exit = parseArguments(parser, "export", kHelp, args))
        return *exit;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return usageError("export", "give the fax file and the file to write (OUT.pdf or OUT.tif)");
    FaxExportJob job;
    job.inFileName = positional[0].toStdString();
    job.outFileName = positional[1].toStdString();
    if (!FaxExportFormatFromName(job.outFileName, job.format))
        return usageError("export", "the output name must end in .pdf, .tif or .tiff");
    // last = 0 means that --pages was not given; a parsed range cannot produce it, as its numbers
    // start at 1.
    int first = 1, last = 0;
    if (parser.isSet(pagesOption) && !parsePageRange(parser.value(pagesOption), first, last))
        return usageError("export", "--pages needs a page range such as 2-5, or one page number");
    if (sameFile(job.inFileName, job.outFileName))
        return fail("export", "the output would overwrite the fax file; give another name.");

    ApfFileHeader header;
    if (const int rc = ReadFaxHeader(job.inFileName, header))
        return fail("export", describeFaxError(rc, job.inFileName));
    const unsigned pages = header.pageCount();
    if (pages == 0)
        return fail("export", job.inFileName + " holds no pages.");
    job.firstPage = static_cast<unsigned>(first);
    job.lastPage = last ? static_cast<unsigned>(last) : pages;
    // Testing the last page is enough because first <= last: 8-12 of a 10-page file stops here.
    if (job.lastPage > pages)
        return fail("export",
                    job.inFileName + " has " + std::to_string(pages) + " pages; there is no page "
                            + std::to_string(job.lastPage) + ".");

    std::string failedFile;
    if (const int rc = ExportFax(job, &failedFile))
        return fail("export", describeFaxError(rc, failedFile));
    std::cout << job.outFileName << ": " << (job.lastPage - job.firstPage + 1) << " pages\n";
    return ExitOk;
}
