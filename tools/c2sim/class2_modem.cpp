/*
 * Plays a Class 2 or 2.0 fax modem together with the fax machine at the far end, following a
 * script. Bytes from the program enter through receive(), which collects page data, waits for DC2
 * or builds a command line, depending on data_. Replies leave through say() and send(). Delayed
 * events wait in timers_ and run only when the owner moves time on with advance(). A program that
 * sends goes through dial(), AT+FDT and pageReceived(); one that receives goes through ring(),
 * answer(), AT+FDR and sendPage(). Both paths share the call state, the page counters and the
 * scripted page codes.
 */
#include "class2_modem.h"

#include "t4decoder.h"
#include "t4encoder.h"
#include "t4mr.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace c2sim {

namespace {

constexpr uint8_t kEtx = 0x03, kDle = 0x10, kXon = 0x11, kDc2 = 0x12;

// Pads with zeros to at least eight values, so callers may index 0 to 7 without checking: "1,5"
// gives 1,5,0,0,0,0,0,0. An empty or non-numeric item counts as 0.
std::vector<int> numbers(const std::string &csv)
{
    std::vector<int> values;
    std::stringstream in(csv);
    for (std::string item; std::getline(in, item, ',');)
        values.push_back(std::atoi(item.c_str()));
    values.resize(std::max<size_t>(values.size(), 8), 0);
    return values;
}

// Mirrors the bits by swapping halves, then pairs, then neighbours: 0x01 becomes 0x10, 0x40 and
// finally 0x80. Applying it twice gives the byte back.
uint8_t reversed(uint8_t b)
{
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Upper case outside double quotes, so that identifiers keep their case.
std::string commandCase(const std::string &line)
{
    // at+flid="Ab" becomes AT+FLID="Ab". A quote that is never closed leaves the rest of the line
    // as typed.
    std::string out;
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        out += quoted ? c : char(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// A page that came two-dimensionally coded (MR), decoded and coded again MH with RTC, so that
// every saved page reads the same way; empty when not one line decoded.
std::vector<uint8_t> mrPageAsMh(const std::vector<uint8_t> &mr, unsigned width, std::string &note)
{
    const T4MrPage page = DecodeT4MrPage(mr.data(), mr.size(), width);
    note = ", MR: " + std::to_string(page.lines.size()) + " lines, "
            + std::to_string(page.damagedLines) + " damaged" + (page.endOfPage ? "" : ", no RTC");
    std::vector<uint8_t> mh;
    // One buffer, sized for the longest coded line, serves all lines; only the n bytes just
    // produced are appended.
    std::vector<uint8_t> coded(kMaxCodedLine);
    for (const std::vector<uint8_t> &line : page.lines) {
        const size_t n = CompressRasterLine(line.data(), width, 0, false, coded.data());
        mh.insert(mh.end(), coded.begin(), coded.begin() + std::ptrdiff_t(n));
    }
    coded.resize(kEndOfPageLength);
    MakeEndOfPage(coded.data());
    mh.insert(mh.end(), coded.begin(), coded.end());
    // Without this check a page with no decoded line would come back as a bare end-of-page mark
    // instead of empty. The note is filled in either way.
    return page.lines.empty() ? std::vector<uint8_t>() : mh;
}

} // namespace

// output and log are called without a check, so both must be callable. An empty saveFolder means
// that received pages are not written to disk.
Class2Modem::Class2Modem(Script script, Output output, Log log, std::string saveFolder)
    : script_(std::move(script)),
      output_(std::move(output)),
      log_(std::move(log)),
      saveFolder_(std::move(saveFolder))
{ }

// Looks at class20_ on each call, so replies switch to the other set of names as soon as AT+FCLASS
// changes it.
const Class2Modem::Names &Class2Modem::names() const
{
    static const Names class2{ "+FCON", "+FDIS", "+FDCS", "+FTSI", "+FCSI", "+FPTS", "+FHNG" };
    static const Names class20{ "+FCO", "+FIS", "+FCS", "+FTI", "+FCI", "+FPS", "+FHS" };
    return class20_ ? class20 : class2;
}

void Class2Modem::say(const std::string &text)
{
    log_("-> " + text);
    const std::string line = "\r\n" + text + "\r\n";
    output_(reinterpret_cast<const uint8_t *>(line.data()), line.size());
}

void Class2Modem::send(const std::vector<uint8_t> &bytes)
{
    output_(bytes.data(), bytes.size());
}

// Queues an action for ms milliseconds of simulated time from now. Nothing runs until advance() is
// called.
void Class2Modem::later(int ms, std::function<void()> action)
{
    timers_.push_back({ ms, std::move(action) });
}

// Due actions are moved out of timers_ before any of them runs, because an action may call later()
// and so change the vector during the loop. A timer added that way starts counting with the next
// advance(). Actions due in the same step run in the order they were queued.
void Class2Modem::advance(int ms)
{
    std::vector<std::function<void()>> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        it->ms -= ms;
        if (it->ms <= 0) {
            due.push_back(std::move(it->action));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto &action : due)
        action();
}

// Returns the modem to its power-on settings and counts a call in progress as ended. The numbering
// of calls and saved pages and the position in the scripted page codes carry on.
void Class2Modem::reset()
{
    if (callState_ == CallState::Connected || callState_ == CallState::Dialling)
        ++callsEnded_;
    echo_ = true;
    class20_ = false;
    fclass_ = "0";
    line_.clear();
    callState_ = CallState::Idle;
    data_ = Data::None;
    dle_ = false;
    timers_.clear();
    autoAnswerRings_ = 0;
    rings_ = 0;
}

// Decides anew for each byte what it means, because a command can switch the mode in the middle of
// a buffer: page data may follow AT+FDT in the same call.
void Class2Modem::receive(const uint8_t *data, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = data[i];
        if (data_ == Data::FromProgram) {
            // Second byte of a DLE pair. DLE DLE stands for one DLE in the data and DLE ETX ends
            // the page; Class 2.0 also ends it with a comma, semicolon or full stop. dle_ is a
            // member, so a pair may be split between two calls.
            if (dle_) {
                dle_ = false;
                if (c == kDle)
                    page_.push_back(kDle);
                else if (c == kEtx || (class20_ && (c == ',' || c == ';' || c == '.')))
                    pageReceived(c);
                // any other DLE pair carries no page data
            } else if (c == kDle) {
                dle_ = true;
            } else {
                page_.push_back(c);
            }
            continue;
        }
        // After AT+FDR the page starts only when the program sends DC2. Other bytes are dropped
        // without an echo.
        if (data_ == Data::WaitingForDc2) {
            if (c == kDc2) {
                data_ = Data::None;
                sendPage();
            }
            continue;
        }
        // Echoed before the byte is acted on, so the carriage return comes back ahead of the
        // command's reply.
        if (echo_)
            output_(&c, 1);
        if (c == '\r') {
            // The line is copied and cleared first, so the next command starts from an empty line
            // whatever this one does.
            const std::string line = line_;
            line_.clear();
            command(line);
        } else if (c == 8 && !line_.empty()) {
            line_.pop_back();
        } else if (c >= 32 && c < 127 && line_.size() < 256) {
            // Control characters and bytes from 127 up are ignored, and so is whatever goes beyond
            // 256 characters.
            line_ += char(c);
        }
    }
}

void Class2Modem::command(const std::string &raw)
{
    const std::string line = commandCase(raw);
    const auto at = line.find("AT");
    if (at == std::string::npos)
        return; // a modem ignores what does not start with AT
    log_("<- " + raw);
    // A scripted prefix is compared from the AT onwards, so it has to include the AT itself. Case
    // doesn't matter outside quotes.
    for (const std::string &prefix : script_.failCommands) {
        if (line.compare(at, prefix.size(), commandCase(prefix)) == 0) {
            log_("(scripted: this command fails)");
            say("ERROR");
            return;
        }
    }
    // The rest of a line that starts with +F is handled as one fax command, passed on without its
    // plus sign: AT+FCLASS=2 arrives as FCLASS=2.
    const std::string rest = line.substr(at + 2);
    if (rest.rfind("+F", 0) == 0)
        extendedCommand(rest.substr(1));
    else
        basicCommands(rest);
}

// Takes the letters from left to right, each with an optional number, and answers once for the
// whole line: "E0S0=2" turns the echo off, sets auto-answer to 2 rings and says OK once. D and A
// return early because their result comes later from a timer.
void Class2Modem::basicCommands(const std::string &text)
{
    size_t i = 0;
    // Moves i past the digits. With no digits the value is 0, so "E" means the same as "E0".
    auto number = [&]() {
        int value = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            value = value * 10 + (text[i++] - '0');
        return value;
    };
    while (i < text.size()) {
        const char c = text[i++];
        switch (c) {
        case 'D':
            dial();
            return;
        case 'A':
            answer();
            return;
        case 'H':
            number();
            if (callState_ != CallState::Idle) {
                log_("(the program hangs up)");
                if (callState_ != CallState::RingingIn)
                    ++callsEnded_;
                callState_ = CallState::Idle;
                // Without this a pending dial timer would still fire and put the call back to
                // Connected.
                timers_.clear();
            }
            break;
        case 'E':
            echo_ = number() != 0;
            break;
        case 'Z':
            number();
            echo_ = true;
            autoAnswerRings_ = 0;
            break;
        case 'S': {
            // Only register 0, the auto-answer ring count, is kept. Other registers accept a value
            // but read back as 000.
            const int reg = number();
            if (i < text.size() && text[i] == '=') {
                ++i;
                const int value = number();
                if (reg == 0)
                    autoAnswerRings_ = value;
            } else if (i < text.size() && text[i] == '?') {
                ++i;
                char value[8];
                std::snprintf(value, sizeof value, "%03d", reg == 0 ? autoAnswerRings_ : 0);
                say(value);
            }
            break;
        }
        case '&':
            // Skips the letter after the ampersand, so that in "&D2" the D is not taken for a dial
            // command.
            if (i < text.size())
                ++i;
            number();
            break;
        case ' ':
            break;
        default:
            // Unknown letters are accepted together with their number. Any other character ends
            // the line with ERROR, though the commands before it have already taken effect.
            if (!std::isalpha(static_cast<unsigned char>(c))) {
                say("ERROR");
                return;
            }
            number();
            break;
        }
    }
    say("OK");
}

// Splits at the first '=' or '?': "FCLASS=2.0" gives the name FCLASS, op "=2.0" and value "2.0".
// With neither sign the whole text is the name and op is empty.
void Class2Modem::extendedCommand(const std::string &text)
{
    const size_t end = text.find_first_of("=?");
    const std::string name = text.substr(0, end);
    const std::string op = end == std::string::npos ? "" : text.substr(end);
    const std::string value = op.rfind("=", 0) == 0 ? op.substr(1) : "";

    if (name == "FCLASS") {
        // Tested before a value is set, because for "=?" the value would be "?".
        if (op == "=?") {
            say(script_.classes);
        } else if (op == "?") {
            say(fclass_);
        } else {
            std::vector<std::string> offered;
            std::stringstream in(script_.classes);
            for (std::string item; std::getline(in, item, ',');)
                offered.push_back(item);
            // The value must equal one of the scripted classes exactly, so "2" is refused when
            // only "2.0" is offered, and the class in force stays.
            if (std::find(offered.begin(), offered.end(), value) == offered.end()) {
                say("ERROR");
                return;
            }
            fclass_ = value;
            // This flag decides the reply names, which command names are valid, the bit order of
            // page data sent to the program and how a page ends.
            class20_ = value == "2.0";
        }
        say("OK");
        return;
    }
    const bool faxMode = fclass_ == "2" || fclass_ == "2.0";
    if (!faxMode) {
        say("ERROR"); // fax commands need +FCLASS=2 or 2.0 first
        return;
    }
    if (name == (class20_ ? "FIS" : "FDIS")) {
        if (!value.empty())
            localCaps_ = value;
        else if (op == "?")
            say(std::string(names().dis) + ":" + localCaps_);
        say("OK");
        return;
    }
    if (name == (class20_ ? "FCC" : "FDCC") && !value.empty()) {
        // Used by sessionParameters() when the far end sends, to decide whether its pages may be
        // coded 2-D.
        receiveCaps_ = value;
        say("OK");
        return;
    }
    if (name == "FDT") {
        if (callState_ != CallState::Connected) {
            say("ERROR");
            return;
        }
        // A negative setting means never. With 2, two pages get through and the third AT+FDT meets
        // the hang-up; 0 hangs up before the first. Pages reported bad count too.
        if (script_.hangUpAfterPages >= 0 && pagesDone_ >= script_.hangUpAfterPages) {
            log_("(scripted: the far end hangs up)");
            endCall(script_.hangUpCode, false);
            say("ERROR");
            return;
        }
        const std::string session = sessionParameters();
        // Coding and width are kept from the parameters announced here, because pageReceived()
        // needs them once the page is complete.
        pageTwoDim_ = numbers(session)[4] == 1;
        pageWidth_ = numbers(session)[2] == 1 ? 2048 : 1728;
        say(std::string(names().dcs) + ":" + session);
        say("CONNECT");
        // From here on incoming bytes are page data, until pageReceived() returns to command mode.
        data_ = Data::FromProgram;
        dle_ = false;
        page_.clear();
        if (!class20_)
            later(100, [this] { send({ kXon }); }); // Class 2 modems release the data with XON
        return;
    }
    if (name == "FET" && !class20_) {
        if (callState_ != CallState::Connected) {
            say("ERROR");
            return;
        }
        // 2 means that no more pages follow. The call ends only if the last page was accepted
        // (code 1 or 3); otherwise OK leaves it open, so the program can send the page again.
        const int ppm = std::atoi(value.c_str());
        say(std::string(names().pts) + ":" + std::to_string(lastPageCode_));
        if (ppm == 2 && (lastPageCode_ == 1 || lastPageCode_ == 3))
            endCall(0, true);
        else
            say("OK");
        return;
    }
    if (name == "FDR") {
        if (callState_ != CallState::Connected) {
            say("ERROR");
            return;
        }
        if (script_.hangUpAfterPages >= 0 && pagesDone_ >= script_.hangUpAfterPages) {
            log_("(scripted: the far end hangs up)");
            endCall(script_.hangUpCode, true);
            return;
        }
        // The last page has gone through, so this AT+FDR brings the end of the call instead of
        // another page.
        if (lastPageSent_) {
            endCall(0, true);
            return;
        }
        say("CONNECT");
        data_ = Data::WaitingForDc2;
        return;
    }
    if (name == "FKS" || name == "FK") {
        if (callState_ == CallState::Connected) {
            log_("(the program ends the session)");
            endCall(2, true);
        } else {
            say("OK");
        }
        return;
    }
    // Has to come before the table below, which lists FPS and FPTS too and would answer the query
    // with a bare OK.
    if ((name == "FPS" || name == "FPTS") && op == "?") {
        say(std::string(names().pts) + ":" + std::to_string(lastPageCode_));
        say("OK");
        return;
    }
    // Parameters the simulator takes without acting on them.
    static const char *const accepted[] = { "FLID",   "FLI",  "FDCC", "FCC", "FLO",    "FNR",
                                            "FCR",    "FAA",  "FBOR", "FBO", "FPP",    "FCQ",
                                            "FMINSP", "FMS",  "FIE",  "FCT", "FPHCTO", "FTBC",
                                            "FREL",   "FBUG", "FAP",  "FIT", "FEA",    "FFC",
                                            "FPS",    "FPTS", "FNS",  "FPI", "FSP",    "FCIG" };
    // FDCC and FCC get here when they carry no value or belong to the class that is not in force.
    if (std::find(std::begin(accepted), std::end(accepted), name) != std::end(accepted)) {
        say("OK");
        return;
    }
    say("ERROR");
}

void Class2Modem::dial()
{
    if (callState_ != CallState::Idle) {
        say("ERROR");
        return;
    }
    const int call = ++callsPlaced_;
    // Calls are numbered from 1. With two busy calls and one unanswered, calls 1 and 2 are busy,
    // call 3 is not answered and call 4 connects.
    if (call <= script_.busyCalls) {
        log_("(scripted: the number is busy)");
        later(1000, [this] {
            ++callsEnded_;
            say("BUSY");
        });
        return;
    }
    if (call <= script_.busyCalls + script_.unansweredCalls) {
        log_("(scripted: nobody answers)");
        later(3000, [this] {
            ++callsEnded_;
            say("NO ANSWER");
        });
        return;
    }
    callState_ = CallState::Dialling;
    // Tells sessionParameters() that the program is the sender, so both sides' capabilities are
    // compared.
    farEndSends_ = false;
    later(1000, [this] {
        callState_ = CallState::Connected;
        // The page counters start again with each connection, so the scripted hang-up counts pages
        // per call.
        pagesDone_ = 0;
        lastPageCode_ = 1;
        lastPageSent_ = false;
        say(names().connect);
        if (script_.refuse) {
            log_("(scripted: the far end refuses the call)");
            endCall(script_.refuseCode, true);
            return;
        }
        if (script_.reportId)
            say(std::string(names().csi) + ":\"" + script_.remoteId + "\"");
        say(std::string(names().dis) + ":" + script_.remoteCaps);
        say("OK");
    });
}

// One incoming call is many RINGs, so it is counted at the first one only. With auto-answer at 2
// the second RING answers; at 0 the program has to send ATA.
void Class2Modem::ring()
{
    if (callState_ != CallState::Idle && callState_ != CallState::RingingIn)
        return;
    if (callState_ == CallState::Idle) {
        callState_ = CallState::RingingIn;
        rings_ = 0;
        ++callsPlaced_;
    }
    say("RING");
    if (autoAnswerRings_ > 0 && ++rings_ >= autoAnswerRings_)
        answer();
}

void Class2Modem::answer()
{
    if (callState_ != CallState::RingingIn) {
        later(2000, [this] { say("NO CARRIER"); });
        return;
    }
    // The state changes at once although the reports come 500 ms later, so a ring() in between
    // does nothing.
    callState_ = CallState::Connected;
    farEndSends_ = true;
    pagesDone_ = 0;
    nextPage_ = 0;
    lastPageCode_ = 1;
    // With no scripted pages the first AT+FDR ends the call, and sendPage() is never reached with
    // nothing to send.
    lastPageSent_ = script_.pages.empty();
    later(500, [this] {
        say(names().connect);
        if (script_.reportId)
            say(std::string(names().tsi) + ":\"" + script_.remoteId + "\"");
        say(std::string(names().dcs) + ":" + sessionParameters());
        say("OK");
    });
}

// A page as the far end codes it for this session: as given (MH), or its lines coded again 2-D
// (MR, K = 4 at fine, 2 at standard) when the session parameters say DF 1.
std::vector<uint8_t> Class2Modem::pageOnTheLine(const std::vector<uint8_t> &page) const
{
    const std::vector<int> session = numbers(sessionParameters());
    if (session.size() < 5 || session[4] != 1)
        return page;
    // A page that yields no lines can't be coded again and goes out as given.
    const auto lines = DecodeT4Lines(page.data(), page.size());
    if (lines.empty())
        return page;
    // The width comes from the first decoded line, eight pixels to a byte: 216 bytes make 1728.
    T4MrEncoder encoder(static_cast<unsigned>(lines.front().size() * 8), script_.pagesFine ? 4 : 2);
    T4BitWriter out;
    for (const auto &line : lines)
        encoder.encodeLine(line.data(), out);
    encoder.encodeEndOfPage(out);
    return out.bytes();
}

void Class2Modem::sendPage()
{
    const int code = nextPageCode();
    const bool good = code != 2; // after a 2 (RTN) the far end sends the page again
    const std::vector<uint8_t> whole = pageOnTheLine(script_.pages[nextPage_]);
    // A page the modem reports bad arrived damaged: here its second half is lost.
    const std::vector<uint8_t> page(
            whole.begin(), good ? whole.end() : whole.begin() + std::ptrdiff_t(whole.size() / 2));
    std::vector<uint8_t> bytes;
    bytes.reserve(page.size() + page.size() / 8 + 2);
    for (uint8_t b : page) {
        // Class 2 modems deliver page data with each byte's bits the other way round.
        const uint8_t out = class20_ ? b : reversed(b);
        bytes.push_back(out);
        // Tests the byte as it goes out, after the bits are turned. In Class 2 a stored 0x08 goes
        // out as 0x10 and must be doubled, while a stored 0x10 goes out as 0x08 and must not.
        if (out == kDle)
            bytes.push_back(kDle);
    }
    bytes.push_back(kDle);
    bytes.push_back(kEtx);
    log_("-> page " + std::to_string(nextPage_ + 1) + " (" + std::to_string(page.size()) + " bytes"
         + (good ? ")" : ", damaged)"));
    send(bytes);

    lastPageCode_ = code;
    ++pagesDone_;
    // Worked out before nextPage_ moves on: with three pages and nextPage_ at 1, one more follows
    // and +FET says 0; at 2 it says 2.
    const bool morePages = nextPage_ + 1 < script_.pages.size();
    if (good)
        ++nextPage_;
    // A last page that was reported bad doesn't count as sent, so the next AT+FDR sends it again.
    lastPageSent_ = good && !morePages;
    say(std::string(names().pts) + ":" + std::to_string(code));
    say("+FET:" + std::to_string(morePages ? 0 : 2));
    say("OK");
}

// Runs when the end mark arrives. The mode goes back to commands first, so whatever follows the
// mark is read as a command line.
void Class2Modem::pageReceived(uint8_t endMark)
{
    data_ = Data::None;
    // Counts pages even when no folder is set, and across calls, so file names don't repeat within
    // one modem's life.
    ++pagesSaved_;
    std::string note;
    const std::vector<uint8_t> saved = pageTwoDim_ ? mrPageAsMh(page_, pageWidth_, note) : page_;
    if (!saveFolder_.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "/page-%03d.g3", pagesSaved_);
        std::ofstream(saveFolder_ + name, std::ios::binary)
                .write(reinterpret_cast<const char *>(saved.data()), std::streamsize(saved.size()));
    }
    log_("<- page data, " + std::to_string(page_.size()) + " bytes" + note);
    // Drawn once per page and kept, so that AT+FET and the AT+FPS? query report the same code.
    lastPageCode_ = nextPageCode();
    ++pagesDone_;
    if (!class20_) {
        say("OK"); // the post-page code follows AT+FET
        return;
    }
    const bool good = lastPageCode_ == 1 || lastPageCode_ == 3;
    // A full stop or ETX ends the call after a good page; a comma or semicolon keeps it open for
    // more.
    const bool last = endMark == '.' || endMark == kEtx;
    // A bad page gives ERROR even if it was the last, and the call stays connected so that the
    // page can be sent again.
    if (!good)
        say("ERROR"); // AT+FPS? tells the code
    else if (last)
        endCall(0, true);
    else
        say("OK");
}

// Each call uses up one scripted code, for pages in either direction. Once the list is used up,
// each further page gets 1.
int Class2Modem::nextPageCode()
{
    return pageCodeIndex_ < script_.pageCodes.size() ? script_.pageCodes[pageCodeIndex_++] : 1;
}

// Class 2.0 pads the code to two digits: code 2 reads "+FHS:02" there and "+FHNG:2" in Class 2.
std::string Class2Modem::hangUpReport(int code) const
{
    char text[32];
    std::snprintf(text, sizeof text, class20_ ? "%s:%02d" : "%s:%d", names().hangUp, code);
    return text;
}

// Starts from the far end's capabilities and narrows them for the current direction. Fields that
// neither branch touches keep the far end's value.
std::string Class2Modem::sessionParameters() const
{
    std::vector<int> session = numbers(script_.remoteCaps);
    if (farEndSends_) {
        session[0] = script_.pagesFine ? 1 : 0;
        // The far end codes 2-D when both sides can (DF 1), else 1-D.
        const std::vector<int> receive = numbers(receiveCaps_);
        session[4] = session.size() > 4 && session[4] >= 1 && receive.size() > 4 && receive[4] >= 1
                ? 1
                : 0;
    } else {
        // The program sends: the lower of both sides' resolution, speed and width, and 2-D
        // coding (MR) when both have it (2-D from T.6 on is not simulated).
        const std::vector<int> local = numbers(localCaps_);
        // The smaller value wins field by field: local 1,5,0 against remote 0,3,2 gives 0,3,0.
        for (size_t i = 0; i < 3; ++i)
            session[i] = std::min(local[i], session[i]);
        // The added 1 caps the field, so two sides that both offer a higher value still settle on
        // 1.
        session[4] = std::min({ local[4], session[4], 1 });
    }
    session[5] = 0; // no ECM
    std::string text;
    for (size_t i = 0; i < 8; ++i)
        text += (i ? "," : "") + std::to_string(session[i]);
    return text;
}

// Does nothing unless a call is ringing, so a call that was already answered goes on.
void Class2Modem::stopRinging()
{
    if (callState_ == CallState::RingingIn) {
        log_("(the far end gives up: nobody answered)");
        callState_ = CallState::Idle;
        ++callsEnded_;
    }
}

// Reports the hang-up first and then says OK if asked. With thenOk false the caller adds its own
// closing line, as AT+FDT does with ERROR. Clearing data_ puts the modem back into command mode
// for the next call.
void Class2Modem::endCall(int hangUpCode, bool thenOk)
{
    say(hangUpReport(hangUpCode));
    if (thenOk)
        say("OK");
    callState_ = CallState::Idle;
    data_ = Data::None;
    ++callsEnded_;
}

} // namespace c2sim
