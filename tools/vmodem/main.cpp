// vnvmodem: a virtual Class 1 fax modem on a pseudo-terminal, for trying and testing fax programs
// without a modem or a telephone line. See usage() for the modes.

#include "command_line.h"
#include "console.h"
#include "line.h"
#include "line_faults.h"
#include "t31_endpoint.h"
#include "terminal_endpoint.h"

#include <spandsp.h>
#include <tiffio.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vmodem;

namespace {

// The defaults and limits in this text are typed by hand: they repeat the initial values in
// Settings and the ranges checked in parse(), so a change to one needs the same change in the
// other. fputs() takes the text as it is, so a percent sign in it needs no doubling.
void usage(FILE *out)
{
    std::fputs(
            "Usage: vnvmodem MODE [OPTIONS]\n"
            "\n"
            "A virtual Class 1 fax modem (ITU-T T.31, spandsp) on a pseudo-terminal. It prints "
            "the\n"
            "device path of its port (/dev/pts/N); point a fax program at that path. A simulated\n"
            "telephone line, 8 kHz audio in real time, leads to the far end chosen by MODE:\n"
            "\n"
            "  answer   The far end is a fax machine that answers calls and receives: each fax "
            "the\n"
            "           program sends lands in --dir as fax-001.tif, fax-002.tif, ...\n"
            "  call     The far end is a fax machine that calls the port after --after seconds\n"
            "           (the program sees RING) and sends --file, a TIFF/F fax file.\n"
            "  pair     Two ports wired back to back: a program on one port dials, the program\n"
            "           on the other sees RING and answers, and the two fax each other.\n"
            "\n"
            "Options for every mode:\n"
            "  --link PATH        also make PATH a symbolic link to the port (pair: port A)\n"
            "  --link-b PATH      pair: a symbolic link to port B\n"
            "  --calls N          stop after N calls, once the programs have closed the ports\n"
            "                     (default: call mode 1; answer and pair run until Ctrl+C)\n"
            "  --delay-ms N       one-way delay of the line in milliseconds (default 40)\n"
            "  --quiet            do not print the AT commands and the modem's answers\n"
            "  -v, --verbose      also print spandsp's own protocol trace (-v -v: more)\n"
            "  -h, --help         this text\n"
            "\n"
            "Options of the far-end fax machine (answer, call):\n"
            "  --station ID       its station identifier (default \"VNVMODEM\")\n"
            "  --max-bps N        its highest speed: 4800 (V.27ter), 9600 (V.29) or 14400 (V.17,\n"
            "                     the default)\n"
            "  --ecm              offer error correction mode (off by default)\n"
            "  --drop-in-page N   hang up about 2 s into page N of each call, as if the line "
            "broke\n"
            "\n"
            "Faults of the line (every mode; each fault applied is printed as \"line: FAULT: "
            "...\"):\n"
            "  --drop NAME[:N]    the Nth T.30 frame called NAME in each call (DCS, CFR, MPS, "
            "EOP,\n"
            "                     MCF, DIS, ...; N from 1, default 1, or \"all\") is lost on the\n"
            "                     line: the side it was meant for never gets it\n"
            "  --garble NAME[:N]  that frame arrives damaged, with a bad check sequence: a modem\n"
            "                     hands it to the program followed by ERROR\n"
            "  --error-to TEXT[:N]\n"
            "                     the modem answers ERROR, without carrying it out, to the Nth AT\n"
            "                     command that starts with TEXT, counted over the whole run\n"
            "                     (e.g. AT+FTH:2, AT+FRM:1, AT+FRH:all; AT:5 is the 5th command)\n"
            "  --bit-errors RATE  flip bits of the page data (not the frames or the training\n"
            "                     check) at this rate, e.g. 1e-5: in the data the modem hands the\n"
            "                     program, and in answer mode in the data the program sends\n"
            "  --seed N           start of the bit error generator (default 1): the same seed and\n"
            "                     the same page give the same errors\n"
            "  --drop, --garble and --error-to may be given more than once.\n"
            "\n"
            "answer:\n"
            "  --dir DIR          folder for the received TIFF files (required; must exist)\n"
            "  --answer-after S   seconds from the first ring to picking up (default 2)\n"
            "  --busy N           the first N calls find the line busy (BUSY)\n"
            "  --no-answer N      the N calls after those ring unanswered (NO ANSWER)\n"
            "  --rings N          rings before an unanswered call gives up (default 10)\n"
            "\n"
            "call:\n"
            "  --file FILE        the TIFF file to send (required)\n"
            "  --after S          seconds before the first call (default 5)\n"
            "  --interval S       seconds between the end of one call and the next (default 10)\n"
            "  --rings N          rings before the far end gives up (default 10)\n"
            "\n"
            "What it prints: each AT command (<-) and answer (->), RING and call events of the "
            "line,\n"
            "the T.30 frames the far-end machine got and sent with the speeds and page formats "
            "they\n"
            "offer or choose (DIS, DCS), the T.30 phases, every page, and a RESULT line per call "
            "that\n"
            "says why a failed call failed. Closing the port counts as dropping DTR: the modem "
            "hangs up\n"
            "and resets. The exit status is 0 when every call ended well, 1 otherwise, 2 on bad "
            "usage.\n"
            "\n"
            "Examples:\n"
            "  vnvmodem answer --dir /tmp/faxes --link /tmp/ttyFAX\n"
            "  efax -d /tmp/ttyFAX -t 5551234 page.g3\n"
            "  vnvmodem call --file fax.tif --after 10 --link /tmp/ttyFAX\n"
            "  vnvmodem pair --link /tmp/ttyFAXA --link-b /tmp/ttyFAXB\n",
            out);
}

// Callers count on this not returning: countTiffPages(), for one, goes on to use the TIFF handle
// right after its null check. std::exit() runs no destructors of local objects, so anything that
// must be undone has to be undone before the call.
[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "vnvmodem: %s\n", message.c_str());
    std::exit(2);
}

// Filled once by parse() and then only read by main(), apart from the fault rules, which keep
// counts as they are used. A value that stands for "not given" lies outside the range parse()
// accepts for that option where the difference matters, as with calls and dropInPage.
struct Settings
{
    std::string mode;
    std::string link;
    std::string linkB;
    // 0 means --calls was not given: one call in call mode, no limit in the other modes.
    int calls = 0;
    int delayMs = 40;
    bool quiet = false;
    // Number of -v options: 0 is no trace, 1 the protocol flow, 2 or more the debug level.
    int verbose = 0;
    std::string station = "VNVMODEM";
    int maxBps = 14400;
    bool ecm = false;
    std::string dir;
    int answerAfter = 2;
    int busy = 0;
    int noAnswer = 0;
    int rings = 10;
    std::string file;
    int after = 5;
    int interval = 10;
    int dropInPage = 0;
    // Set in call mode only, and used only in the start message.
    int filePages = 0;
    // main() gives the address of this object to the modems and the far-end machine, so all of
    // them share one set of rules and counters, and the Settings must outlive them.
    LineFaults faults;
    // True once any fault option was accepted; while it is false the endpoints get a null pointer
    // instead of the rules.
    bool hasFaults = false;
    // Held here until all options are read, because the generator needs the rate and the seed
    // together.
    double bitErrors = 0;
    unsigned long long seed = 1;
};

// Checks the file before the first call, so that a bad file is reported at once, not after a call.
int countTiffPages(const std::string &path)
{
    // This setting holds for the whole process, not just for this file. Only warnings are
    // silenced; libtiff still prints its errors.
    TIFFSetWarningHandler(nullptr);
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        fail("cannot read " + path + " as a TIFF file (make one with tiffcp, or efix -o tiffg3)");
    int pages = 0;
    // TIFFOpen() has already read the first directory, so the count goes up before the first step
    // forward. For a file of three pages TIFFReadDirectory() succeeds twice and then returns 0,
    // which leaves pages at 3.
    do {
        ++pages;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

// Works in three steps: the mode word, the options in whatever order they come, then the checks
// that depend on the mode or on several options at once. It returns only for a usable command
// line. Checks that involve two options belong after the loop, since inside it the second one may
// not have been read yet.
Settings parse(int argc, char **argv)
{
    // The code below relies on badUsage() not returning, as argv[1] is read next.
    if (argc < 2)
        badUsage("no mode given: answer, call or pair");
    Settings s;
    s.mode = argv[1];
    // Help has to be tested here as well as in the loop, because the mode word is taken from
    // argv[1] and getopt_long() never sees it.
    if (s.mode == "-h" || s.mode == "--help") {
        usage(stdout);
        std::exit(0);
    }
    if (s.mode != "answer" && s.mode != "call" && s.mode != "pair")
        badUsage("unknown mode \"" + s.mode + "\": use answer, call or pair");

    // Values start at 256, above any character code, so an option that has only a long form cannot
    // be mistaken for the letters 'v' and 'h' that getopt_long() returns for the short ones.
    enum {
        Link = 256,
        LinkB,
        Calls,
        Delay,
        Quiet,
        Station,
        MaxBps,
        Ecm,
        Dir,
        AnswerAfter,
        Busy,
        NoAnswer,
        Rings,
        File,
        After,
        Interval,
        DropInPage,
        Drop,
        Garble,
        ErrorTo,
        BitErrors,
        Seed
    };
    // --verbose and --help return their letters, so one case serves both the long and the short
    // form. The entry of zeros marks the end of the table for getopt_long() and must stay last.
    static const option options[] = { { "link", required_argument, nullptr, Link },
                                      { "link-b", required_argument, nullptr, LinkB },
                                      { "calls", required_argument, nullptr, Calls },
                                      { "delay-ms", required_argument, nullptr, Delay },
                                      { "quiet", no_argument, nullptr, Quiet },
                                      { "verbose", no_argument, nullptr, 'v' },
                                      { "help", no_argument, nullptr, 'h' },
                                      { "station", required_argument, nullptr, Station },
                                      { "max-bps", required_argument, nullptr, MaxBps },
                                      { "ecm", no_argument, nullptr, Ecm },
                                      { "dir", required_argument, nullptr, Dir },
                                      { "answer-after", required_argument, nullptr, AnswerAfter },
                                      { "busy", required_argument, nullptr, Busy },
                                      { "no-answer", required_argument, nullptr, NoAnswer },
                                      { "rings", required_argument, nullptr, Rings },
                                      { "file", required_argument, nullptr, File },
                                      { "after", required_argument, nullptr, After },
                                      { "interval", required_argument, nullptr, Interval },
                                      { "drop-in-page", required_argument, nullptr, DropInPage },
                                      { "drop", required_argument, nullptr, Drop },
                                      { "garble", required_argument, nullptr, Garble },
                                      { "error-to", required_argument, nullptr, ErrorTo },
                                      { "bit-errors", required_argument, nullptr, BitErrors },
                                      { "seed", required_argument, nullptr, Seed },
                                      { nullptr, 0, nullptr, 0 } };
    // Skips the program name and the mode word.
    optind = 2;
    for (int c; (c = getopt_long(argc, argv, "vh", options, nullptr)) != -1;) {
        switch (c) {
        case Link:
            s.link = optarg;
            break;
        case LinkB:
            s.linkB = optarg;
            break;
        case Calls:
            // The lower limit of 1 keeps 0 free to mean "not given".
            s.calls = parseNumber(optarg, "--calls", 1, 1000000);
            break;
        case Delay:
            s.delayMs = parseNumber(optarg, "--delay-ms", 0, 2000);
            break;
        case Quiet:
            s.quiet = true;
            break;
        case 'v':
            ++s.verbose;
            break;
        case 'h':
            usage(stdout);
            std::exit(0);
        case Station:
            // The identifier field of a T.30 frame holds 20 characters; strlen() counts bytes, so
            // a character of several bytes uses up several of them.
            if (std::strlen(optarg) > 20)
                badUsage("--station takes at most 20 characters");
            s.station = optarg;
            break;
        case MaxBps:
            s.maxBps = parseNumber(optarg, "--max-bps", 2400, 14400);
            // The range above is wider than the list: 7200 passes it and is refused here.
            if (s.maxBps != 4800 && s.maxBps != 9600 && s.maxBps != 14400)
                badUsage("--max-bps must be 4800, 9600 or 14400");
            break;
        case Ecm:
            s.ecm = true;
            break;
        case Dir:
            s.dir = optarg;
            break;
        case AnswerAfter:
            s.answerAfter = parseNumber(optarg, "--answer-after", 0, 600);
            break;
        case Busy:
            s.busy = parseNumber(optarg, "--busy", 0, 1000);
            break;
        case NoAnswer:
            s.noAnswer = parseNumber(optarg, "--no-answer", 0, 1000);
            break;
        case Rings:
            s.rings = parseNumber(optarg, "--rings", 1, 100);
            break;
        case File:
            s.file = optarg;
            break;
        case After:
            s.after = parseNumber(optarg, "--after", 0, 86400);
            break;
        case Interval:
            s.interval = parseNumber(optarg, "--interval", 0, 86400);
            break;
        case DropInPage:
            s.dropInPage = parseNumber(optarg, "--drop-in-page", 1, 10000);
            break;
        case Drop:
        case Garble:
        case ErrorTo: {
            // Both functions return an error text, or an empty string when the rule was accepted
            // and stored. Each use of these options adds one more rule.
            const std::string error = c == ErrorTo
                    ? s.faults.addCommandRule(optarg)
                    : s.faults.addFrameRule(c == Drop ? LineFaults::FrameFault::Drop
                                                      : LineFaults::FrameFault::Garble,
                                            optarg);
            if (!error.empty())
                badUsage(std::string(c == Drop             ? "--drop"
                                             : c == Garble ? "--garble"
                                                           : "--error-to")
                         + ": " + error);
            s.hasFaults = true;
            break;
        }
        case BitErrors: {
            char *end = nullptr;
            s.bitErrors = std::strtod(optarg, &end);
            // Three kinds of bad input are caught: no number at all (end has not moved), text
            // after the number as in "1e-5x", and a rate out of range. The range is written as a
            // negated "inside" test so that "nan" is refused too, since comparisons with it are
            // false.
            if (end == optarg || *end || !(s.bitErrors > 0 && s.bitErrors <= 0.01))
                badUsage(std::string("--bit-errors needs a rate above 0 and at most 0.01, not \"")
                         + optarg + "\"");
            s.hasFaults = true;
            break;
        }
        case Seed:
            // The upper limit still fits a 32-bit int.
            s.seed = unsigned(parseNumber(optarg, "--seed", 0, 2000000000));
            break;
        // getopt_long() returns '?' both for an option it does not know and for one without its
        // required argument, and prints a line of its own first.
        default:
            badUsage("unknown option");
        }
    }
    // Done after the loop so that the order of the options does not matter: with "--bit-errors
    // 1e-5 --seed 7" the seed arrives after the rate.
    if (s.bitErrors > 0)
        s.faults.setBitErrors(s.bitErrors, s.seed);
    // getopt_long() moves words that are not options to the end and leaves optind at the first of
    // them, so a stray word is found wherever it was typed.
    if (optind < argc)
        badUsage(std::string("unexpected argument \"") + argv[optind] + "\"");
    if (s.mode == "answer") {
        // The word struct is needed because stat is also the name of the function called below.
        struct stat info
        { };
        if (s.dir.empty())
            badUsage("answer needs --dir DIR, the folder for received faxes");
        // A plain file of that name is turned down as well as a missing folder. Checking now saves
        // a whole call whose pages could not be stored.
        if (stat(s.dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            fail("the folder " + s.dir + " does not exist; create it or name another with --dir");
        if (access(s.dir.c_str(), W_OK) != 0)
            fail("cannot write into " + s.dir + "; choose a folder you may write to");
    }
    if (s.mode == "call") {
        if (s.file.empty())
            badUsage("call needs --file FILE, the TIFF fax file to send");
        // Ends the program if the file cannot be opened, so main() never sets up a call for an
        // unreadable file.
        s.filePages = countTiffPages(s.file);
    }
    if (s.mode != "pair" && !s.linkB.empty())
        badUsage("--link-b is for pair mode only");
    if (s.mode == "pair" && (s.dropInPage || !s.dir.empty() || !s.file.empty()))
        badUsage("pair mode has no fax machine at the far end: --dir, --file and --drop-in-page do "
                 "not apply");
    return s;
}

// Called by spandsp for each piece of its trace; the level is ignored because the amount was
// already chosen through the log level. Trailing line ends are stripped in a loop, so "text\r\n"
// loses both characters.
void spandspMessage(int, const char *text)
{
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    sayLine("  spandsp: " + line);
}

// Each speed includes the slower modems: 4800 gives V.27ter alone, 9600 adds V.29, and 14400 gives
// all three. V.27ter is set whatever the argument.
int supportedModems(int maxBps)
{
    int mask = T30_SUPPORT_V27TER;
    if (maxBps >= 9600)
        mask |= T30_SUPPORT_V29;
    if (maxBps >= 14400)
        mask |= T30_SUPPORT_V17;
    return mask;
}

// The steady clock does not jump when the system time is set, which would otherwise stall the line
// or set off a burst of ticks.
class Clock
{
public:
    using Time = std::chrono::steady_clock::time_point;
    static Time now() { return std::chrono::steady_clock::now(); }
};

} // namespace

// Builds the two ends and the line between them, then runs one loop that serves the ports and
// advances the simulated line in ticks. Everything happens in this one loop, so a slow step here
// delays the audio. The settings live outside the try block and so outlast the endpoints that
// point into them.
int main(int argc, char **argv)
{
    setProgramName("vnvmodem");
    Settings s = parse(argc, argv);
    installStopHandlers();
    span_set_message_handler(spandspMessage);
    const int logLevel = s.verbose == 0 ? 0 : s.verbose == 1 ? SPAN_LOG_FLOW : SPAN_LOG_DEBUG;

    try {
        T31Endpoint::Options modemOptions;
        modemOptions.showDialogue = !s.quiet;
        // In the other modes the far-end fax machine reports the frames; a pair has no such
        // machine, so the modems do it.
        modemOptions.showFrames = s.mode == "pair" && !s.quiet;
        modemOptions.spandspLogLevel = logLevel;
        const bool pair = s.mode == "pair";
        modemOptions.faults = s.hasFaults ? &s.faults : nullptr;
        // In a pair, the page data sent by one modem is the data received by the other, so errors
        // at both points would hit each page twice.
        modemOptions.bitErrorsOnSentPages = !pair;
        T31Endpoint modemA(pair ? "modem A" : "modem", modemOptions);
        // Exactly one of these two is filled, by mode. Later tests of modemB and remote therefore
        // also tell a pair from a single modem.
        std::unique_ptr<T31Endpoint> modemB;
        std::unique_ptr<TerminalEndpoint> remote;
        if (pair) {
            modemB = std::make_unique<T31Endpoint>("modem B", modemOptions);
        } else {
            TerminalEndpoint::Options remoteOptions;
            remoteOptions.stationId = s.station;
            remoteOptions.receiveFolder = s.mode == "answer" ? s.dir : std::string();
            remoteOptions.sendFile = s.file;
            remoteOptions.answerAfterMs = s.answerAfter * 1000;
            remoteOptions.supportedModems = supportedModems(s.maxBps);
            remoteOptions.ecm = s.ecm;
            remoteOptions.spandspLogLevel = logLevel;
            remoteOptions.dropInPage = s.dropInPage;
            remoteOptions.faults = modemOptions.faults;
            remote = std::make_unique<TerminalEndpoint>("remote fax", remoteOptions);
        }
        // The casts give both branches the same type, which the conditional operator needs. The
        // reference stays valid because neither pointer is changed afterwards.
        Endpoint &farEnd =
                pair ? static_cast<Endpoint &>(*modemB) : static_cast<Endpoint &>(*remote);

        Line::Options lineOptions;
        lineOptions.delayMs = s.delayMs;
        lineOptions.maxRings = s.rings;
        lineOptions.busyCalls = s.busy;
        lineOptions.unansweredCalls = s.noAnswer;
        // Declared after both ends, so it is destroyed before them.
        Line line(modemA, farEnd, lineOptions);

        // Links are made before the messages below, so a script that waits for "ready on" finds
        // them in place.
        if (!s.link.empty())
            modemA.makeLink(s.link);
        if (modemB && !s.linkB.empty())
            modemB->makeLink(s.linkB);

        if (pair) {
            // The temporary string behind c_str() lives until the end of the whole say() call, so
            // the pointer is good while the message is formatted. Storing that pointer in a
            // variable first would leave it dangling.
            say("vnvmodem: modem A ready on %s%s", modemA.path().c_str(),
                s.link.empty() ? "" : (" (" + s.link + ")").c_str());
            say("vnvmodem: modem B ready on %s%s", modemB->path().c_str(),
                s.linkB.empty() ? "" : (" (" + s.linkB + ")").c_str());
            say("vnvmodem: a call dialled on either port rings the other");
        } else {
            say("vnvmodem: modem ready on %s%s", modemA.path().c_str(),
                s.link.empty() ? "" : (" (" + s.link + ")").c_str());
            if (s.mode == "answer")
                say("vnvmodem: any number dialled reaches a fax machine that receives into %s",
                    s.dir.c_str());
            else
                say("vnvmodem: a fax machine will call in %d s and send %s (%d page(s))", s.after,
                    s.file.c_str(), s.filePages);
        }

        // The far end's calls (call mode), counted in ticks.
        int ticksToCall = s.mode == "call" ? std::max(1, s.after * 1000 / kTickMs) : -1;
        int callsStarted = 0;
        // The busy state at the previous tick; a change from true to false marks the end of a
        // call.
        bool wasBusy = false;

        // When the next tick is due. Starting at the present moment makes the first tick run at
        // once.
        auto nextTick = Clock::now();
        bool warnedLate = false;
        std::vector<pollfd> entries;
        while (!stopRequested()) {
            // Built anew on each pass, since what a port waits for can change, for instance when
            // output is left over for a program that reads slowly.
            entries.clear();
            modemA.addPollEntries(entries);
            if (modemB)
                modemB->addPollEntries(entries);
            const auto wait =
                    std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - Clock::now())
                            .count();
            // A negative timeout would make poll() wait without end, hence the floor of 0 when the
            // tick is already due. The result is not needed: after a timeout, a signal or port
            // activity the same steps follow, and the loop condition notices a stop request.
            poll(entries.data(), entries.size(), int(std::max<long long>(0, wait)));
            modemA.handlePortEvents();
            if (modemB)
                modemB->handlePortEvents();

            // Line time follows the wall clock. A late loop (a loaded machine) catches up tick by
            // tick: both ends of the line are simulated here, so running ticks back to back only
            // delays the audio, it never loses any.
            for (int caughtUp = 0; Clock::now() >= nextTick && caughtUp < 50; ++caughtUp) {
                line.tick();
                // Counted from the due time, not from now, so small delays do not add up. After 50
                // ticks in a row the loop goes back to the ports, so the programs are still served
                // during a long catch-up.
                nextTick += std::chrono::milliseconds(kTickMs);
                if (remote && s.mode == "call") {
                    const bool busyNow = remote->isBusy();
                    // The pause runs from the end of a call, not from its start. The minimum of 1
                    // matters for --interval 0: the test below takes it to 0 in this same tick and
                    // calls at once, while a count of 0 would never fire.
                    if (wasBusy && !busyNow)
                        ticksToCall = std::max(1, s.interval * 1000 / kTickMs);
                    wasBusy = busyNow;
                    // The countdown stands still while the machine is busy, and once at 0 it stays
                    // there until a call ends. With --calls 3 the limit lets calls through at
                    // callsStarted 0, 1 and 2; without --calls only the first goes out.
                    if (!busyNow && ticksToCall > 0 && --ticksToCall == 0
                        && (s.calls == 0 ? callsStarted < 1 : callsStarted < s.calls)) {
                        ++callsStarted;
                        remote->call("program");
                        // Set by hand so that a call that is over before the next tick still shows
                        // a change from busy to idle. Without it the countdown would stay at 0 and
                        // no further call would be made.
                        wasBusy = true;
                    }
                }
            }
            // More than a second behind even after catching up: the backlog is given up and line
            // time starts again from now. No tick is left out of the simulation; the line just
            // runs later than the wall clock. The warning comes once per run.
            if (Clock::now() - nextTick > std::chrono::seconds(1)) {
                if (!warnedLate)
                    say("vnvmodem: warning: the machine is too busy to keep the line in real time");
                warnedLate = true;
                nextTick = Clock::now();
            }

            // Finished? Only once the programs have closed their ports, so that they can hang up
            // and reset the modem as they would a real one.
            const int wanted = s.mode == "call" ? (s.calls == 0 ? 1 : s.calls) : s.calls;
            const bool portsClosed =
                    !modemA.isOpenByProgram() && (!modemB || !modemB->isOpenByProgram());
            // All of these must hold in the same pass. A call that is over while a program still
            // has its port open does not end the run.
            if (wanted > 0 && portsClosed && line.isIdle() && (!remote || !remote->isBusy())) {
                // In call mode the far end's finished calls count; otherwise it is the calls
                // placed on the line, and the idle test above makes sure the last of them is over.
                const int done =
                        remote && s.mode == "call" ? remote->callsEnded() : line.callsPlaced();
                if (done >= wanted)
                    break;
            }
        }
        if (stopRequested())
            say("vnvmodem: stopped");
        if (remote) {
            say("vnvmodem: %d call(s), %d fax(es) %s", remote->callsEnded(),
                remote->callsSucceeded(), s.mode == "answer" ? "received" : "sent");
            // One failed call is enough for status 1. If the run is stopped before any call has
            // ended, both counts are 0 and the status is 0.
            return remote->callsSucceeded() == remote->callsEnded() ? 0 : 1;
        }
        // In a pair the programs on the ports run the fax session, so there is no result here to
        // judge and a normal end gives 0.
        return 0;
    } catch (const std::exception &error) {
        // The objects of the try block are already destroyed when this runs, so the exit inside
        // fail() does not skip their cleanup.
        fail(error.what());
    }
}
