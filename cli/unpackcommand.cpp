/*
 * Decodes pages of an APF file and writes each one as a PNG or PBM picture. Once the arguments and
 * the page count are checked, a single unpacker state goes through the chosen range, and each
 * bitmap is widened to the full line before it is written. A file's name is printed only after it
 * was written, so the output lists the finished pictures. The first error ends the command and
 * leaves earlier pictures in place.
 */
#include "commands.h"

#include "clicommon.h"
#include "faxerrors.h"
#include "unpacker.h"
#include "pageimage.h"

#include <QCommandLineParser>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

const char kHelp[] = R"(Usage: vnfax unpack FILE.APF [--page N] -o OUT.png|OUT.pbm

Writes fax pages as pictures of the whole page width (1728 or 2048 pixels). Standard-resolution
pages get every line twice, so that they keep their shape.

  --page N       only page N (1 = the first); OUT is written as given
  -o, --output   the picture file; its extension picks PNG or PBM. Without --page every page
                 is written, numbered: OUT-001.png, OUT-002.png, ...
)";

// The page bitmap is as wide as its used part; pictures show the whole line.
MonoBitmap fullWidth(const MonoBitmap &page, int lineWidth)
{
    // A page that already fills the line is returned unchanged; nothing is ever cut off.
    if (page.width() >= lineWidth)
        return page;
    MonoBitmap full(lineWidth, page.height());
    // Rows are copied from the left edge, and the rest of each keeps what the new bitmap started
    // with. With 1200 used pixels of 1728, 150 bytes of pixels go into a row of 216.
    for (int y = 0; y < page.height(); ++y)
        std::memcpy(full.scanLine(y), page.scanLine(y), page.bytesPerLine());
    return full;
}

// Puts the page number before the extension: "out.png" and page 2 give "out-002.png". Three digits
// are the minimum, so page 1234 gives "-1234". The name must contain a dot, or the second substr
// would throw; runUnpack makes sure of it with isPageImageName.
std::string numberedName(const std::string &name, unsigned page)
{
    const std::size_t dot = name.find_last_of('.');
    char number[24];
    std::snprintf(number, sizeof number, "-%03u", page);
    return name.substr(0, dot) + number + name.substr(dot);
}

} // namespace

int runUnpack(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption pageOption(QStringLiteral("page"), QString(), QStringLiteral("n"));
    const QCommandLineOption outputOption({ QStringLiteral("o"), QStringLiteral("output") },
                                          QString(), QStringLiteral("file"));
    parser.addOptions({ pageOption, outputOption });
    if (const auto exit = parseArguments(parser, "unpack", kHelp, args))
        return *exit;
    // 0 stands for "all pages". The user cannot enter it, as parseNumber accepts nothing below 1.
    int chosenPage = 0;
    if (parser.isSet(pageOption) && !parseNumber(parser.value(pageOption), 1, INT_MAX, chosenPage))
        return usageError("unpack", "--page needs a page number of 1 or more");
    const unsigned onlyPage = static_cast<unsigned>(chosenPage);
    const std::string output = parser.value(outputOption).toStdString();
    // An -o with an empty value gets its own message; a missing -o is reported further down.
    if (parser.isSet(outputOption) && output.empty())
        return usageError("unpack", "-o needs the picture file to write");
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return usageError("unpack", "give one fax file");
    if (positional.isEmpty())
        return usageError("unpack", "give the fax file to unpack");
    const std::string file = positional.first().toStdString();
    if (output.empty())
        return usageError("unpack", "give the picture file to write with -o OUT.png or -o OUT.pbm");
    // Checked before any decoding, because writePageImage would write PBM data under any other
    // extension.
    if (!isPageImageName(output))
        return usageError("unpack", "the output name must end in .png or .pbm");

    ApfFileHeader header;
    if (const int rc = ReadFaxHeader(file, header))
        return fail("unpack", describeFaxError(rc, file));
    const unsigned pages = header.pageCount();
    // Without --page onlyPage is 0 and passes. For a file of 0 pages, --page 1 ends here and not
    // at the next test.
    if (onlyPage > pages)
        return fail("unpack",
                    file + " has " + std::to_string(pages) + " pages; there is no page "
                            + std::to_string(onlyPage) + ".");
    if (pages == 0)
        return fail("unpack", file + " holds no pages.");
    // One unpacker for all pages: it walks the file once, however many pages there are.
    std::unique_ptr<UnpackerState> state;
    if (const int rc = InitUnpacker(state))
        return fail("unpack", describeFaxError(rc, file));
    ClearUnpackFlags(*state, 0xFFFF);
    // Has to follow the clearing of the flags, which would otherwise remove it again.
    SetUnpackFlags(*state, ufDoubleHeight);
    // One loop serves both cases: --page 3 gives the range 3 to 3, no --page gives 1 to the page
    // count.
    const unsigned first = onlyPage ? onlyPage : 1;
    const unsigned last = onlyPage ? onlyPage : pages;
    for (unsigned page = first; page <= last; ++page) {
        MonoBitmap bitmap;
        if (const int rc = UnpackPageToBitmap(*state, file, page, true, bitmap))
            return fail("unpack",
                        describeFaxError(rc, file) + " Page " + std::to_string(page)
                                + " cannot be read.");
        // The state holds the header of the page just unpacked, so the width is read after the
        // call, for each page anew.
        const int lineWidth = static_cast<int>(state->pageHeader.lineWidth());
        // writePageImage refuses a null bitmap, so without this one empty page would end the whole
        // run.
        if (bitmap.isNull())
            bitmap = MonoBitmap(lineWidth, 1); // a page without decodable lines: one white line
        // Without --page even a file of a single page gets a number, "-001".
        const std::string target = onlyPage ? output : numberedName(output, page);
        if (const std::string error = writePageImage(fullWidth(bitmap, lineWidth), target);
            !error.empty())
            return fail("unpack", error);
        std::cout << target << '\n';
    }
    return 0;
}
