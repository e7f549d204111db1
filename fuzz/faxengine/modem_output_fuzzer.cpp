// Random modem output through the engine's line and frame collection, frame parsing, the
// synchronous command answer and the training check. Whatever the line sends, the response
// stays bounded and every table index stays in range.
#include "faxengine/class1frames.h"
#include "faxengine/modemdata.h"
#include "faxengine/responsecollector.h"

#include <cstddef>
#include <cstdint>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Holds for the state after any input byte. The last bound works out to 72 bytes: 40 ms at 14400
// bit/s is 576 bits.
void CheckModem(const ModemData &m)
{
    Check(m.response.size() <= MaxResponseLength);
    Check(m.speedIndex >= 1 && m.speedIndex <= SpeedCount);
    Check(m.scanTimeCode >= 0 && m.scanTimeCode <= 7);
    Check(m.minimumLineBytes >= 0 && m.minimumLineBytes <= 40 * 14400 / 8000);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the session's settings.
    const std::uint8_t settings = data[0];
    ModemData frames;
    // Speed indexes start at 1, so entry 0 stays unset and at least one speed is enabled; low bits
    // of 2 enable 1 to 3 if SpeedCount is above 2.
    for (int i = 1; i <= 1 + (settings & 7) % SpeedCount; ++i)
        frames.localSpeeds[i] = true;
    frames.pageFlags = settings >> 6;
    // These five bits overlap those of pageFlags and the 0x20 test, so the settings do not vary
    // independently.
    frames.desiredBps = SpeedBps(1 + (settings >> 3) % SpeedCount);
    LoadClass2Commands(frames, settings & 0x20);
    ModemData lines;
    ModemData params;
    CommandAnswer answer("AT+FCLASS=?");
    TrainingCounter training;
    std::string remoteId;
    int progress = 0;

    for (std::size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        // Each byte goes separately to the frame collector, the line collector and the training
        // counter, each keeping its own state.
        switch (CollectFrameOrLineChar(frames, c)) {
        case CollectedItem::Frame: {
            const FrameOutcome outcome = ParseFrame(frames, remoteId, progress);
            Check(remoteId.size() <= StationIdLength);
            if (outcome.retrain)
                StepDownSpeed(frames);
            Check(CapabilityFif(frames, i & 1).size() == 4);
            break;
        }
        case CollectedItem::Line:
            // params lives across lines, so each answer is parsed over what earlier ones left,
            // without touching the speeds set up in frames.
            ParseClass2Params(params, frames.response);
            ParseModulationList(params, frames.response);
            LimitSpeedToDesired(params);
            ParseFaxClasses(frames.response);
            CheckModem(params);
            break;
        case CollectedItem::None:
            break;
        }
        // Checked even when no item is complete, so a response growing too long is caught in
        // mid-collection.
        CheckModem(frames);
        if (CollectLineChar(lines, c)) {
            answer.line(lines.response);
            Check(answer.answer().size() <= MaxResponseLength);
        }
        Check(lines.response.size() <= MaxResponseLength);
        // Any result but More ends a training; a fresh counter lets the remaining bytes start
        // another.
        if (training.feed(data[i]) != TrainingCounter::Result::More)
            training = TrainingCounter{};
    }
    return 0;
}
