// spandsp's T.30 fax terminal at the far end of the line: a fax machine that either answers and
// receives (writing TIFF files into a folder) or calls and sends a TIFF file.
#pragma once

#include "line.h"
#include "line_faults.h"

#include <memory>
#include <string>

struct fax_state_s;
struct t30_state_s;

namespace vmodem {

class TerminalEndpoint : public Endpoint
{
public:
    struct Options
    {
        std::string stationId = "VNVMODEM";
        std::string receiveFolder; // receiving machine: where the TIFF files go
        std::string sendFile; // sending machine: the TIFF to send
        int answerAfterMs = 2000; // receiving machine: from the first ring to picking up
        int supportedModems = 0; // T30_SUPPORT_* mask; 0 = V.27ter, V.29 and V.17
        bool ecm = false;
        int spandspLogLevel = 0;
        int dropInPage = 0; // hang up about 2 s into this page (0: never)
        LineFaults *faults = nullptr; // the faults of the line, if it has any
    };

    TerminalEndpoint(std::string name, Options options);
    ~TerminalEndpoint() override;

    // Places a call (a sending machine); the result arrives through the line.
    void call(const std::string &number);

    bool isBusy() const { return fax_ != nullptr || ringing_ || calling_; }
    int callsEnded() const { return callsEnded_; }
    int callsSucceeded() const { return callsSucceeded_; }

    void transmit(int16_t *amp, int samples) override;
    void receive(int16_t *amp, int samples) override;
    void ring() override;
    void callConnected(bool weCalled) override;
    void callEnded(bool farEndHungUp) override;
    void callFailed(CallFailure failure) override;
    void ringingStopped() override;
    void tick() override;

private:
    static int phaseB(t30_state_s *s, void *user, int result);
    static int phaseD(t30_state_s *s, void *user, int result);
    static void phaseE(t30_state_s *s, void *user, int completionCode);
    static void frameSeen(t30_state_s *s, void *user, int incoming, const uint8_t *msg, int len);

    std::string nextReceiveFile() const;
    void finishCall();

    Options options_;
    std::unique_ptr<FrameTap> frameTap_; // frames from the line pass the faults first
    fax_state_s *fax_ = nullptr;
    bool ringing_ = false;
    bool calling_ = false;
    int ticksToAnswer_ = -1;
    bool finished_ = false; // phase E seen; we hang up at the next tick
    int completionCode_ = -1;
    int pages_ = 0;
    int reportedStatus_ = 0; // T.30 status last printed
    int ticksToDrop_ = -1; // counting down to the scripted hang-up in a page
    bool dropped_ = false; // hung up by script: silent from then on
    std::string receiveFile_;
    int callsEnded_ = 0;
    int callsSucceeded_ = 0;
};

} // namespace vmodem
