// spandsp's T.31 Class 1 soft modem on a pseudo-terminal: the modem a fax program talks to.
#pragma once

#include "line.h"
#include "line_faults.h"
#include "pty_port.h"

#include <deque>
#include <memory>
#include <poll.h>
#include <string>

struct t31_state_s;
struct at_state_s;

namespace vmodem {

class T31Endpoint : public Endpoint
{
public:
    struct Options
    {
        bool showDialogue = true; // print the program's AT commands and the modem's answers
        bool showFrames = false; // print the T.30 frames the modem hands to the program
        int spandspLogLevel = 0; // 0 none; else a SPAN_LOG_* level for spandsp's own trace
        LineFaults *faults = nullptr; // the faults of the line, if it has any
        // Bit errors also go into the page data the program sends (the far end is a fax machine
        // whose receiver we do not reach; two modems put them into what they hand the program).
        bool bitErrorsOnSentPages = false;
    };

    T31Endpoint(std::string name, Options options);
    ~T31Endpoint() override;

    const std::string &path() const { return port_.path(); }
    void makeLink(const std::string &linkPath) { port_.makeLink(linkPath); }
    bool isOpenByProgram() const { return port_.isOpenByProgram(); }

    // poll() entries for this modem, and the handling of what poll() reported.
    void addPollEntries(std::vector<pollfd> &entries) const;
    void handlePortEvents();

    void transmit(int16_t *amp, int samples) override;
    void receive(int16_t *amp, int samples) override;
    void ring() override;
    void callConnected(bool weCalled) override;
    void callEnded(bool farEndHungUp) override;
    void callFailed(CallFailure failure) override;
    void tick() override;

private:
    static int modemControl(t31_state_s *s, void *user, int op, const char *num);
    static int toProgram(at_state_s *at, void *user, const uint8_t *buf, size_t len);

    void startModem();
    void stopModem();
    void feedModem(const uint8_t *data, size_t length);
    void noteCommandBytes(const uint8_t *data, size_t length);
    void noteModemOutput(const uint8_t *data, size_t length);
    void feedCommandLine(const std::string &raw);
    void notePageCommand(const std::string &command);
    void deliver(const uint8_t *data, size_t length);
    void watchReceivedPage(const uint8_t *data, size_t length);

    Options options_;
    PtyPort port_;
    t31_state_s *t31_ = nullptr;
    bool ctsOff_ = false; // the modem asked for a pause in the data it is sent
    bool inCall_ = false; // dialled or answered, until the call ends
    std::deque<int> callEvents_; // t31_call_event()s waiting for the next tick
    std::string commandLine_;
    std::string responseLine_;

    std::unique_ptr<FrameTap> frameTap_; // frames from the line pass the faults first
    std::string pendingCommand_; // a command line held until it is complete, to refuse it whole
    StuffedPageData sentPage_; // the program's page data, with bit errors
    StuffedPageData receivedPage_; // page data for the program, with bit errors
    // Where a page the program receives stands: after +FRM, CONNECT, then the data to DLE ETX.
    enum class ReceivedPage { None, AwaitingConnect, Data };
    ReceivedPage receivedPageState_ = ReceivedPage::None;
    std::string receivedText_; // the response line read while awaiting CONNECT
};

} // namespace vmodem
