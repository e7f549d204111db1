/*
 * Prints the contents of one APF file to standard output: the header fields first, then one line
 * for each page. The header is read on its own, and its page count drives a loop that decodes the
 * pages through one shared UnpackerState. The decoded picture is not kept: a callback on the state
 * just counts lines, and the page header and bad codes are read from the state after each page. An
 * error ends the command at once, and what was printed before it stays.
 */
#include "commands.h"

#include "clicommon.h"
#include "faxerrors.h"
#include "unpacker.h"

#include <QCommandLineParser>

#include <cstdio>
#include <iostream>

namespace {

const char kHelp[] = R"(Usage: vnfax info FILE.APF

Shows what a fax file holds: the page count, the sender ID and the date from its header, and
for every page its resolution, line width, image bytes and the number of lines that decode, and
for a received page how it was coded on the line (MH or MR; it is stored MH either way).
)";

std::string formatDate(std::uint32_t packed)
{
    // Zero has no valid month or day in the DOS format, so it is shown as a word instead of being
    // converted.
    if (packed == 0)
        return "none";
    const std::tm t = UnpackDosDateTime(packed);
    char text[80];
    // struct tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 prints as
    // 2024-01.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

} // namespace

int runInfo(const QStringList &args)
{
    QCommandLineParser parser;
    // A value here is the exit code to end with; an empty result means the command goes on.
    if (const auto exit = parseArguments(parser, "info", kHelp, args))
        return *exit;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return usageError("info", "give one fax file");
    if (positional.isEmpty())
        return usageError("info", "give the fax file to show");
    const std::string file = positional.first().toStdString();

    ApfFileHeader header;
    if (const int rc = ReadFaxHeader(file, header))
        return fail("info", describeFaxError(rc, file));
    std::cout << "File: " << file << '\n'
              << "Pages: " << header.pageCount() << '\n'
              << "Sender ID: " << header.senderId() << '\n'
              << "Date: " << formatDate(header.dateTime()) << '\n';

    std::unique_ptr<UnpackerState> state;
    if (const int rc = InitUnpacker(state))
        return fail("info", describeFaxError(rc, file));
    ClearUnpackFlags(*state, 0xFFFF);
    // Pages are numbered from 1, so the last one equals the count. With a count of 0 only the
    // header is shown.
    for (unsigned page = 1; page <= header.pageCount(); ++page) {
        unsigned lines = 0;
        // The callback holds a reference to this iteration's counter, so it has to be set anew for
        // each page before UnpackPage runs.
        state->outputLine = [&lines](UnpackerState &, int kind, const std::uint8_t *, std::size_t) {
            if (kind == 0)
                ++lines;
        };
        if (const int rc = UnpackPage(*state, file, page))
            return fail("info",
                        describeFaxError(rc, file) + " Page " + std::to_string(page)
                                + " cannot be read.");
        const ApfPageHeader &ph = state->pageHeader;
        std::cout << "Page " << page << ": " << (ph.isFine() ? "fine" : "standard") << ", "
                  << ph.lineWidth() << " pixels, " << ph.imageLength() << " image bytes, " << lines
                  << " lines";
        if (state->badCodes > 0)
            std::cout << ", " << state->badCodes << " bad codes";
        if (!ph.hasLineRecords())
            std::cout << (ph.receivedTwoD() ? ", received MR" : ", received MH");
        if (ph.cutOff())
            std::cout << ", cut off";
        std::cout << '\n';
    }
    return 0;
}
