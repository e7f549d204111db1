// vnc2sim: a simulated Class 2 / Class 2.0 fax modem on a pseudo-terminal, with a scripted far
// end, for testing fax programs through their real serial port code.

#include "class2_modem.h"
#include "command_line.h"
#include "console.h"
#include "pty_port.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <getopt.h>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace c2sim;
using vmodem::badUsage;
using vmodem::installStopHandlers;
using vmodem::parseNumber;
using vmodem::stopRequested;

namespace {

// The defaults named in this text are typed in by hand: 21, 50 and the capability list repeat the
// initialisers of Script, and 10 rings repeats a local of main(). Change both places together.
void usage(FILE *out)
{
    std::fputs(
            "Usage: vnc2sim [OPTIONS]\n"
            "\n"
            "A simulated Class 2 and Class 2.0 fax modem (AT+F commands and reports of ITU-T "
            "T.32)\n"
            "on a pseudo-terminal, for tests. It prints the path of its port. The far end is a "
            "script:\n"
            "it answers the program's calls (ATD) and takes its pages, or calls the program "
            "(RING)\n"
            "and sends pages. Replies come at once; no audio, no real T.30.\n"
            "\n"
            "  --classes LIST        answer to AT+FCLASS=? (default 0,2,2.0)\n"
            "  --remote-id ID        the far end's identifier (default \"REMOTE FAX\")\n"
            "  --no-id               the far end sends no identifier: no +FCSI/+FTSI (+FCI/+FTI)\n"
            "  --remote-caps LIST    the far end's capabilities vr,br,wd,ln,df,ec,bf,st\n"
            "                        (default 1,5,0,2,0,0,0,0)\n"
            "  --fail PREFIX         commands starting with PREFIX are answered ERROR "
            "(repeatable)\n"
            "  --page-codes LIST     post-page codes of the far end, one per page, e.g. 1,2,1\n"
            "                        (1 good, 2 send again, 3 good + retrain, 4/5 interrupt); then "
            "1\n"
            "                        In calls to the program they are the modem's reports on the "
            "pages\n"
            "                        it delivers: a page reported 2 arrives damaged, then comes "
            "again\n"
            "  --hang-up-after N     the far end hangs up after N pages (hang-up report)\n"
            "  --hang-up-code N      the code of that report (default 50)\n"
            "\n"
            "Calls the program makes:\n"
            "  --busy N              the first N calls get BUSY\n"
            "  --no-answer N         the N calls after those get NO ANSWER\n"
            "  --refuse[=CODE]       the far end answers, then refuses: hang-up report CODE\n"
            "                        (default 21)\n"
            "  --save DIR            write each page received to DIR/page-001.g3, ... (T.4 data "
            "as\n"
            "                        the program sent it; a page sent two-dimensionally (DF 1,\n"
            "                        when both --remote-caps and the program offer it) is saved\n"
            "                        decoded and coded again one-dimensionally)\n"
            "\n"
            "Calls to the program:\n"
            "  --call-after S        ring the program S seconds after start (and after each call)\n"
            "  --page FILE           a page to send: T.4 data in line bit order, as made by\n"
            "                        'pbmtog3 -reversebits' (repeatable; default: one blank page)\n"
            "  --standard            the pages are standard resolution (default fine)\n"
            "  --rings N             rings before the far end gives up (default 10)\n"
            "\n"
            "  --calls N             stop after N calls, once the port is closed (default: run "
            "until\n"
            "                        Ctrl+C)\n"
            "  --link PATH           also make PATH a symbolic link to the port\n"
            "  --quiet               do not print the dialogue\n"
            "  -h, --help            this text\n",
            out);
}

// Loads a page exactly as stored: nothing here checks that it is T.4 data or turns its bits round.
// An empty file gives an empty page.
std::vector<uint8_t> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        badUsage("cannot read the page file " + path);
    // The iterators are of no type that converts to uint8_t, so the braces pick the vector's range
    // constructor, not a two-element list.
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A blank 1728-pixel page of 100 lines in T.4 one-dimensional coding, ending with RTC.
std::vector<uint8_t> blankPage()
{
    std::vector<uint8_t> bytes;
    int bitCount = 0;
    // Appends a code word given as text, filling each byte from its lowest bit up, which is line
    // bit order. bitCount runs on between calls, so codes follow each other without byte
    // alignment. Example: EOL and the make-up code's first four bits, 0100, set bits 3 and 5 of
    // the second byte, so the data starts 0x00, 0x28.
    auto put = [&](const char *bits) {
        for (const char *b = bits; *b; ++b, ++bitCount) {
            if (bitCount % 8 == 0)
                bytes.push_back(0);
            if (*b == '1')
                bytes.back() |= uint8_t(1 << (bitCount % 8));
        }
    };
    // Each line takes 12 + 9 + 8 = 29 bits. The terminating code for 0 pixels is needed although
    // it adds no width, because in T.4 a make-up code must be followed by a terminating code.
    for (int line = 0; line < 100; ++line) {
        put("000000000001"); // EOL
        put("010011011"); // white make-up 1728
        put("00110101"); // white terminating 0
    }
    // Six EOLs in a row mark the end of the page. The total is 100 * 29 + 72 = 2972 bits, so 372
    // bytes, with the last four bits left at 0 as fill.
    for (int i = 0; i < 6; ++i)
        put("000000000001"); // RTC
    return bytes;
}

// Splits the list at commas and lets parseNumber() hold each item to 0..9: "1,2,1" gives {1, 2,
// 1}. An empty text gives no codes, and a comma at the very end adds no item.
std::vector<int> parseCodes(const char *text)
{
    std::vector<int> codes;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        codes.push_back(parseNumber(item.c_str(), "--page-codes", 0, 9));
    return codes;
}

// Accepts only digits and commas, and counts fields as commas plus one: "1,5,0,2,0,0,0,0" has
// seven commas, so eight fields. A space or a minus sign fails. The size of the numbers is not
// looked at.
bool validCaps(const std::string &caps)
{
    int fields = 1;
    for (char c : caps) {
        if (c == ',')
            ++fields;
        else if (c < '0' || c > '9')
            return false;
    }
    return fields == 8;
}

} // namespace

// Turns the options into a Script, then runs one loop that carries bytes between the
// pseudo-terminal and the modem, feeds the modem elapsed time and plays the caller. Returns 0
// after a normal stop or --help, and 2 when an exception ends the run.
int main(int argc, char **argv)
{
    vmodem::setProgramName("vnc2sim");
    Script script;
    std::string saveFolder, link;
    // callAfter -1 means the far end never calls; calls 0 means no limit.
    int callAfter = -1, rings = 10, calls = 0;
    bool quiet = false;

    // The values start above the range of a char, so they cannot collide with 'h' or with the '?'
    // that getopt_long() returns for a bad option.
    enum {
        Classes = 256,
        RemoteId,
        NoId,
        RemoteCaps,
        Fail,
        Codes,
        HangUpAfter,
        HangUpCode,
        Busy,
        NoAnswer,
        Refuse,
        Save,
        CallAfter,
        Page,
        Standard,
        Rings,
        Calls,
        Link,
        Quiet
    };
    // With a null flag pointer getopt_long() returns the last member, so --help arrives as 'h' and
    // shares the case of -h. The all-zero entry ends the table and must stay last.
    static const option options[] = { { "classes", required_argument, nullptr, Classes },
                                      { "remote-id", required_argument, nullptr, RemoteId },
                                      { "no-id", no_argument, nullptr, NoId },
                                      { "remote-caps", required_argument, nullptr, RemoteCaps },
                                      { "fail", required_argument, nullptr, Fail },
                                      { "page-codes", required_argument, nullptr, Codes },
                                      { "hang-up-after", required_argument, nullptr, HangUpAfter },
                                      { "hang-up-code", required_argument, nullptr, HangUpCode },
                                      { "busy", required_argument, nullptr, Busy },
                                      { "no-answer", required_argument, nullptr, NoAnswer },
                                      { "refuse", optional_argument, nullptr, Refuse },
                                      { "save", required_argument, nullptr, Save },
                                      { "call-after", required_argument, nullptr, CallAfter },
                                      { "page", required_argument, nullptr, Page },
                                      { "standard", no_argument, nullptr, Standard },
                                      { "rings", required_argument, nullptr, Rings },
                                      { "calls", required_argument, nullptr, Calls },
                                      { "link", required_argument, nullptr, Link },
                                      { "quiet", no_argument, nullptr, Quiet },
                                      { "help", no_argument, nullptr, 'h' },
                                      { nullptr, 0, nullptr, 0 } };
    for (int c; (c = getopt_long(argc, argv, "h", options, nullptr)) != -1;) {
        switch (c) {
        case Classes:
            script.classes = optarg;
            break;
        case RemoteId:
            if (std::strlen(optarg) > 20)
                badUsage("--remote-id takes at most 20 characters");
            script.remoteId = optarg;
            break;
        case NoId:
            script.reportId = false;
            break;
        case RemoteCaps:
            if (!validCaps(optarg))
                badUsage("--remote-caps needs 8 numbers separated by commas, like 1,5,0,2,0,0,0,0");
            script.remoteCaps = optarg;
            break;
        case Fail:
            script.failCommands.push_back(optarg);
            break;
        // A second --page-codes replaces the first list, whereas --fail and --page add to theirs.
        case Codes:
            script.pageCodes = parseCodes(optarg);
            break;
        case HangUpAfter:
            script.hangUpAfterPages = parseNumber(optarg, "--hang-up-after", 0, 1000);
            break;
        case HangUpCode:
            script.hangUpCode = parseNumber(optarg, "--hang-up-code", 0, 255);
            break;
        case Busy:
            script.busyCalls = parseNumber(optarg, "--busy", 0, 1000);
            break;
        case NoAnswer:
            script.unansweredCalls = parseNumber(optarg, "--no-answer", 0, 1000);
            break;
        case Refuse:
            script.refuse = true;
            // An optional argument is only seen when attached: --refuse=13 sets the code, but in
            // "--refuse 13" optarg is null, the default stays, and 13 is later reported as an
            // unexpected argument.
            if (optarg)
                script.refuseCode = parseNumber(optarg, "--refuse", 0, 255);
            break;
        case Save:
            saveFolder = optarg;
            break;
        case CallAfter:
            callAfter = parseNumber(optarg, "--call-after", 0, 86400);
            break;
        // The file is read during option parsing, so an unreadable page is reported before any
        // port is created. Pages keep the order of the command line.
        case Page:
            script.pages.push_back(readFile(optarg));
            break;
        case Standard:
            script.pagesFine = false;
            break;
        case Rings:
            rings = parseNumber(optarg, "--rings", 1, 100);
            break;
        case Calls:
            calls = parseNumber(optarg, "--calls", 1, 1000000);
            break;
        case Link:
            link = optarg;
            break;
        case Quiet:
            quiet = true;
            break;
        case 'h':
            usage(stdout);
            return 0;
        default:
            badUsage("unknown option");
        }
    }
    if (optind < argc)
        badUsage(std::string("unexpected argument \"") + argv[optind] + "\"");
    // The folder must exist already; it is not created here. Checking now reports a wrong path at
    // the start, not when the first page arrives.
    if (!saveFolder.empty()) {
        struct stat info
        { };
        if (stat(saveFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            badUsage("the folder " + saveFolder + " does not exist");
    }
    // Done after the option loop because --page may come after --call-after. The blank page stands
    // in only when the far end is to call and no page was given.
    if (callAfter >= 0 && script.pages.empty())
        script.pages.push_back(blankPage());

    installStopHandlers();

    try {
        vmodem::PtyPort port;
        if (!link.empty())
            port.makeLink(link);
        // Both callbacks capture by reference, so port and quiet must outlive the modem; port is
        // declared first and therefore destroyed after it. --quiet silences only this log, not the
        // messages printed directly with say().
        Class2Modem modem(
                script, [&](const uint8_t *data, size_t length) { port.write(data, length); },
                [&](const std::string &text) {
                    if (!quiet)
                        vmodem::sayLine("c2sim " + text);
                },
                saveFolder);
        // The temporary string built for the link lives until the end of this full expression, so
        // its c_str() stays valid during the call.
        vmodem::say("vnc2sim: Class 2/2.0 modem ready on %s%s", port.path().c_str(),
                    link.empty() ? "" : (" (" + link + ")").c_str());

        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        // Milliseconds left until the next call starts ringing; negative means none is scheduled.
        // The largest --call-after, 86400 s, gives 86,400,000, which fits an int.
        int msToRing = callAfter >= 0 ? callAfter * 1000 : -1;
        int ringsSent = 0;
        int msInRing = 0;
        int callsRung = 0;
        while (!stopRequested()) {
            // POLLOUT is asked for only while output waits. A writable port would otherwise make
            // poll() return at once on each pass and the loop would spin.
            short events = POLLIN;
            if (port.hasPendingOutput())
                events |= POLLOUT;
            pollfd entries[2] = { { port.masterFd(), events, 0 }, { port.watchFd(), POLLIN, 0 } };
            // The result is not examined: the steps below run after a timeout or an interrupted
            // wait too. The 20 ms limit keeps modem timers and ringing going when the program
            // sends nothing.
            poll(entries, 2, 20);

            // Handled before reading, so bytes read in this pass reach the modem after the reset
            // and are not wiped out by it.
            const auto openClose = port.readOpenCloseEvents();
            if (openClose.closed) {
                vmodem::say("c2sim: the program closed the port: taken as DTR dropped, the modem "
                            "resets");
                modem.reset();
            }
            uint8_t buffer[4096];
            // Reads until the port has nothing more, so input longer than the buffer is still
            // taken in one pass.
            for (size_t n; (n = port.read(buffer, sizeof buffer)) > 0;)
                modem.receive(buffer, n);

            const auto now = Clock::now();
            const int ms =
                    int(std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
            // last moves only when at least a whole millisecond has passed. Very short passes
            // therefore add up: after 0.6 ms nothing happens, and 0.6 ms later the difference is
            // 1.2 ms and counts as 1.
            if (ms > 0) {
                last = now;
                modem.advance(ms);
                // The countdown stands still while the modem is in a call, including one the
                // program placed, so the far end does not ring into it.
                if (msToRing >= 0 && (calls == 0 || callsRung < calls) && !modem.inCall()) {
                    msToRing -= ms;
                    if (msToRing <= 0) {
                        // A call counts against --calls when its first ring is sent, whether or
                        // not it is answered. Setting msToRing to -1 stops the countdown until the
                        // call is over.
                        ++callsRung;
                        ringsSent = 0;
                        msInRing = 0;
                        msToRing = -1;
                        modem.ring();
                        ++ringsSent;
                    }
                } else if (modem.ringing()) {
                    msInRing += ms;
                    // Rings are 3 s apart, and the caller gives up 3 s after the last one. With 10
                    // rings, the first comes at 0 s, the tenth at about 27 s, and stopRinging() at
                    // about 30 s.
                    if (msInRing >= 3000) {
                        msInRing = 0;
                        if (ringsSent >= rings)
                            modem.stopRinging();
                        else {
                            modem.ring();
                            ++ringsSent;
                        }
                    }
                }
                // Schedules the next call once the modem is idle again, so the full delay runs
                // from the end of the previous call. With --calls 3 nothing is scheduled after the
                // third.
                if (msToRing < 0 && callAfter >= 0 && !modem.inCall()
                    && (calls == 0 || callsRung < calls))
                    msToRing = callAfter * 1000;
            }
            // Comes after receive() and advance(), so replies and timed reports produced in this
            // pass are sent without waiting for the next.
            port.flushOutput();
            // Enough ended calls are not sufficient: the program must also have closed the port,
            // which gives it time to read the last replies and finish its own work.
            if (calls > 0 && modem.callsEnded() >= calls && !modem.inCall()
                && !port.isOpenByProgram())
                break;
        }
        vmodem::say("vnc2sim: %d call(s) ended, %d page(s) received", modem.callsEnded(),
                    modem.pagesSaved());
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "vnc2sim: %s\n", error.what());
        return 2;
    }
}
