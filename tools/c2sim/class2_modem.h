// A simulated Class 2 / Class 2.0 fax modem (the AT+F command set of ITU-T T.32 and its Class 2
// forerunner) whose far end is scripted: busy lines, refused calls, post-page codes, hang-ups,
// missing identifier reports. It answers at once; there is no audio and no real T.30 behind it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace c2sim {

struct Script
{
    std::string classes = "0,2,2.0"; // answer to AT+FCLASS=?
    std::string remoteId = "REMOTE FAX"; // identifier the far end reports
    bool reportId = true; // false: no +FCSI/+FTSI (+FCI/+FTI) report
    std::string remoteCaps =
            "1,5,0,2,0,0,0,0"; // the far end's capabilities (vr,br,wd,ln,df,ec,bf,st)
    std::vector<std::string> failCommands; // commands (prefixes) answered ERROR

    // Calls the program makes.
    int busyCalls = 0; // the first calls find the number busy
    int unansweredCalls = 0; // the next ones are not answered
    bool refuse = false; // the far end answers but refuses the fax (hang-up report)
    int refuseCode = 21;

    // Post-page codes of the far end, one per page, then 1 (MCF) for the rest. In calls to the
    // program they are the codes the modem reports for each page it delivers; a page reported 2
    // arrives damaged (its second half lost) and is then delivered again.
    std::vector<int> pageCodes;
    int hangUpAfterPages = -1; // the far end hangs up after this many pages (-1: never)
    int hangUpCode = 50;

    // Calls to the program.
    std::vector<std::vector<uint8_t>> pages; // T.4 data of the pages sent, in line bit order
    bool pagesFine = true;
};

class Class2Modem
{
public:
    using Output = std::function<void(const uint8_t *, size_t)>;
    using Log = std::function<void(const std::string &)>;

    Class2Modem(Script script, Output output, Log log, std::string saveFolder);

    void receive(const uint8_t *data, size_t length); // from the program
    void advance(int ms); // time passes
    void ring(); // one ring of a call to the program
    void reset(); // DTR dropped: back to the power-on state
    void stopRinging(); // the caller gives up

    bool inCall() const { return callState_ != CallState::Idle; }
    bool ringing() const { return callState_ == CallState::RingingIn; }
    int callsEnded() const { return callsEnded_; }
    int pagesSaved() const { return pagesSaved_; }

private:
    enum class CallState { Idle, RingingIn, Dialling, Connected };
    enum class Data { None, FromProgram, WaitingForDc2 };

    struct Names
    {
        const char *connect, *dis, *dcs, *tsi, *csi, *pts, *hangUp;
    };
    const Names &names() const;

    void command(const std::string &line);
    void basicCommands(const std::string &text);
    void extendedCommand(const std::string &text);
    void dial();
    void answer();
    void sendPage();
    void pageReceived(uint8_t endMark);
    void endCall(int hangUpCode, bool thenOk);
    int nextPageCode();
    std::string hangUpReport(int code) const;
    std::string sessionParameters() const;
    std::vector<uint8_t> pageOnTheLine(const std::vector<uint8_t> &page) const;

    void say(const std::string &text); // a result code or report line to the program
    void send(const std::vector<uint8_t> &bytes);
    void later(int ms, std::function<void()> action);

    Script script_;
    Output output_;
    Log log_;
    std::string saveFolder_;

    bool echo_ = true;
    bool class20_ = false;
    std::string fclass_ = "0";
    std::string localCaps_ = "1,3,0,2,0,0,0,0";
    std::string receiveCaps_ = "1,3,0,2,0,0,0,0"; // what the program takes (+FDCC/+FCC)
    std::string line_;
    CallState callState_ = CallState::Idle;
    Data data_ = Data::None;
    bool dle_ = false;
    std::vector<uint8_t> page_;
    bool pageTwoDim_ = false; // the page coming in is MR (DF 1 in the session parameters)
    unsigned pageWidth_ = 1728;
    int callsPlaced_ = 0;
    int callsEnded_ = 0;
    int pagesDone_ = 0; // pages that got a post-page code in this call
    int pagesSaved_ = 0;
    size_t pageCodeIndex_ = 0;
    int lastPageCode_ = 1;
    size_t nextPage_ = 0; // calls to the program: the page to deliver next
    bool lastPageSent_ = false;
    bool farEndSends_ = false;
    int rings_ = 0;
    int autoAnswerRings_ = 0; // S0

    struct Timer
    {
        int ms;
        std::function<void()> action;
    };
    std::deque<Timer> timers_;
};

} // namespace c2sim
