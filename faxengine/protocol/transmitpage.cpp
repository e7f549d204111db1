#include "faxengine/protocol/transmitter.h"

#include "faxengine/faxcodes.h"
#include "faxengine/modemlayer.h"
#include "faxengine/protocol/faxpagetext.h"
#include "faxengine/protocol/sendfaxfile.h"
#include "faxengine/responsecollector.h"
#include "faxengine/vfcomport.h"

// The pages of a fax, the same for every class: the start of a page (blank lines and the header
// line), the cover (an APF page or a text file rendered in the fax font), the page data from the
// APF file paced by the port's output buffer, and the end of the page on the line.

namespace {

using S = TransmitState;

constexpr char Xon = 0x11;
constexpr int OutputFreeBytes = 4096;

} // namespace

void Transmitter::waitXon(Event event)
{
    if (event == Event::Timeout
        || (event == Event::Data && s.port->charReady() && s.port->getChar() == Xon)) {
        armOutputFree();
        setState(S::WaitOutputFree);
    }
}

void Transmitter::waitOutputFree(Event event)
{
    if (event == Event::OutputFree) {
        s.progress = FaxStatus::SendingPageData;
        if (s.options & FaxOption::SoftwareFlow)
            s.port->setFlow(TVfComPort::Flow::SoftwareTransmit);
        setState(S::PageStart);
    } else if (event == Event::Timeout) {
        fail(FaxError::FatalTimeout);
    }
}

void Transmitter::pageStart()
{
    pump.startPage();
    pump.sendBlankLines(8);
    if (!t.headerLine.isEmpty()) {
        pump.padToBufferMinimum(t.bufferMinimum);
        pump.sendTextRows(ExpandHeaderLine(s, t.headerLine), ffSmall, lineFine());
    }
    pump.padToBufferMinimum(t.bufferMinimum);
    setState(s.coverNow && !s.coverFile.isEmpty() ? S::Cover : S::Page);
}

void Transmitter::startCover()
{
    Q_ASSERT(s.coverNow);
    s.pageBytesDone = 0;
    if (m.coverIsApf) {
        if (!t.file)
            t.file = std::make_unique<SendFaxFile>();
        if (const int rc = t.file->open(s.coverFile, s.faxFileExt)) {
            fail(rc);
            return;
        }
        if (const int rc = seekCurrentPage()) {
            fail(rc);
            return;
        }
        setState(S::Page);
        return;
    }
    if (t.coverTextOpen)
        t.coverText.close();
    t.coverText.setFileName(SendFaxFile::FindIgnoringCase(s.coverFile));
    if (!t.coverText.open(QIODevice::ReadOnly)) {
        t.coverTextOpen = false;
        fail(t.coverText.exists() ? FaxError::AccessDenied : FaxError::FileNotFound);
        return;
    }
    t.coverTextOpen = true;
    s.pageLength = 0;
    s.progress = FaxStatus::SendingPageData;
    ArmTimeout(s, m.dataTimeout);
    armOutputFree();
    setState(S::TextCover);
}

void Transmitter::textCover(Event event)
{
    if (event == Event::OutputFree)
        textCoverData();
    else if (event == Event::Timeout)
        fail(FaxError::FatalTimeout);
}

void Transmitter::textCoverData()
{
    Q_ASSERT(t.coverTextOpen);
    if (!pump.flushPending()) {
        ArmTimeout(s, m.dataTimeout);
        armOutputFree();
        return;
    }
    while (!t.coverText.atEnd() && s.port->outBuffFree() >= OutputFreeBytes) {
        const QByteArray raw = t.coverText.readLine(4096);
        if (raw.isEmpty() && t.coverText.error() != QFileDevice::NoError) {
            fail(FaxError::DiskRead);
            return;
        }
        pump.sendTextRows(ExpandHeaderLine(s, DecodeTextLine(raw)), ffStandard, lineFine());
        s.pageBytesDone = t.coverText.pos();
        if (pump.hasPending())
            break;
    }
    if (!t.coverText.atEnd() || pump.hasPending()) {
        ArmTimeout(s, m.dataTimeout);
        armOutputFree();
        return;
    }
    pump.sendLine(CodedEndOfPage());
    pump.endPageData();
    armOutputUsed();
    setState(S::PageSent);
}

void Transmitter::page()
{
    s.pageBytesDone = 0;
    if (t.file && t.file->isOpen() && !(s.coverNow && !m.coverIsApf)) {
        // From the start of the page, also when it goes out again after a retrain.
        if (const int rc = seekCurrentPage()) {
            fail(rc);
            return;
        }
    }
    s.pageLength = t.pageHeader.imageLength();
    t.resolution.startPage(m.pageFine(), lineFine());
    setStatusDue();
    armOutputFree();
    setState(S::PageData);
}

void Transmitter::pageDataEvent(Event event)
{
    if (event == Event::OutputFree || event == Event::OutputUsed)
        pageData();
    else if (event == Event::Timeout)
        fail(FaxError::FatalTimeout);
    else if (event == Event::Data)
        discardInputWatchingCarrier();
}

void Transmitter::pageData()
{
    if (!pump.flushPending()) {
        armOutputFree();
        return;
    }
    const int interval = std::max(1, s.statusInterval);
    m.eventTimer.arm(FaxTicks::FromSeconds(3 * interval));
    bool progressed = false;
    for (int blocks = 0; blocks < t.maxSendCount; ++blocks) {
        if (s.port->outBuffUsed() > t.bufferMinimum || s.port->outBuffFree() < OutputFreeBytes
            || pump.hasPending())
            break;
        if (m.eventTimer.expired()) {
            ReportStatus(s, false, false);
            s.port->setTimerTrigger(s.statusTimer, FaxTicks::FromSeconds(interval), true);
            m.eventTimer.arm(FaxTicks::FromSeconds(2 * interval));
        }
        const std::uint8_t *data = nullptr;
        std::size_t size = 0;
        if (s.pageBytesDone < s.pageLength) {
            Q_ASSERT(t.file && t.file->isOpen());
            if (const int rc = t.file->nextChunk(data, size)) {
                fail(rc);
                return;
            }
        }
        if (size == 0) {
            pump.endPageData();
            setState(S::PageSent);
            break;
        }
        QByteArray chunk(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
        if (m.lineRecords) {
            for (int copies = t.resolution.copiesOf(chunk); copies > 0; --copies)
                pump.sendLine(chunk);
        } else {
            pump.sendPageBlock(chunk);
        }
        s.pageBytesDone = t.file->bytesRead();
        progressed = true;
    }
    if (state() == S::PageSent) {
        armOutputUsed();
    } else if (!progressed && !pump.hasPending() && s.port->outBuffUsed() > t.bufferMinimum) {
        // Wait until the line has taken the queue down to BufferMinimum. The data time-out runs on
        // from the last progress, so a line that takes nothing more ends in a time-out.
        s.port->setStatusTrigger(s.outputUsedTrigger, t.bufferMinimum, true);
    } else {
        armOutputFree();
    }
}

void Transmitter::pageSent(Event event)
{
    if (event == Event::OutputUsed) {
        if (!pump.flushPending()) {
            armOutputUsed();
            return;
        }
        if (s.options & FaxOption::SoftwareFlow)
            s.port->setFlow(TVfComPort::Flow::Hardware);
        if (isClass1()) {
            setState(S::Class1PageEnd);
        } else {
            pump.endClass2Page(morePagesFollow());
            setState(S::Class2PageEnd);
        }
        s.progress = FaxStatus::SendingPageData;
        setStatusDue();
    } else if (event == Event::Timeout) {
        fail(FaxError::FatalTimeout);
    } else if (event == Event::Data) {
        discardInputWatchingCarrier();
    }
}

bool Transmitter::morePagesFollow() const
{
    return !s.faxFile.isEmpty() && (s.coverNow || s.currentPage < s.documentPages);
}

int Transmitter::readPageHeader()
{
    s.pageLength = t.pageHeader.imageLength();
    m.pageFlags = t.pageHeader.flags();
    m.lineRecords = t.pageHeader.hasLineRecords();
    const char resolution = t.pageHeader.isFine() ? '1' : '0';
    const char previous = m.pageResolution;
    m.previousPageResolution = previous;
    m.pageResolution = resolution;
    if (previous == ' ')
        t.class2LineFine = resolution == '1'; // what the set-up asks the modem for
    // Pages of line records go out in the resolution in force (ResolutionMatch); other coded
    // data cannot be changed on its way, and is sent as it is.
    if (previous != ' ' && previous != resolution && !m.lineRecords)
        ReportError(s, FaxError::MixedResolutions); // reported; the fax goes on
    return 0;
}

bool Transmitter::lineFine() const
{
    // Class 1 announces the resolution in each DCS it sends; a Class 2 modem in its +FDCS.
    return isClass1() ? m.fine : t.class2LineFine;
}

int Transmitter::seekCurrentPage()
{
    if (!t.file || !t.file->isOpen())
        return FaxError::FaxBadFormat;
    const int page = s.coverNow && m.coverIsApf ? 1 : s.currentPage;
    if (const int rc = t.file->seekPage(page, t.pageHeader))
        return rc;
    return readPageHeader();
}

int Transmitter::rewindCurrentPage()
{
    if (t.file && t.file->isOpen()) {
        if (const int rc = seekCurrentPage())
            return rc;
    }
    closeCoverText();
    return 0;
}

int Transmitter::advancePage()
{
    Q_ASSERT(morePagesFollow());
    t.retransmissions = 0;
    if (s.coverNow) {
        if (m.coverIsApf) {
            if (const int rc = t.file->open(s.faxFile, s.faxFileExt))
                return rc;
        } else {
            closeCoverText();
        }
        s.coverNow = false;
        s.coverFile.clear();
    } else {
        ++s.currentPage;
        s.pageBytesDone = 0;
    }
    return seekCurrentPage();
}

void Transmitter::closeCoverText()
{
    if (t.coverTextOpen) {
        t.coverText.close();
        t.coverTextOpen = false;
    }
}

void Transmitter::closeFiles()
{
    closeCoverText();
    if (t.file)
        t.file->close();
}

// While page data goes out the modem has nothing to say; a NO CARRIER means the line is gone.
void Transmitter::discardInputWatchingCarrier()
{
    while (s.port->charReady()) {
        if (CollectLineChar(m, s.port->getChar())) {
            // The carrier gone, or a Class 2/2.0 modem that hung up (+FHNG, +FHS): the page
            // cannot arrive; end at once rather than at the data time-out.
            const std::string &hangup = m.class2.hangup;
            const bool hungUp =
                    !isClass1() && !hangup.empty() && Contains(m.response, hangup.c_str());
            if (hungUp)
                m.hangupCode = HangupCodeOf(m.response);
            const bool carrierLost = hungUp || Contains(m.response, "RRIER");
            m.response.clear();
            if (carrierLost) {
                pump.dropPending();
                s.port->flushOutBuffer();
                fail(FaxError::MidSessionFailure);
                return;
            }
        }
    }
}

void Transmitter::armOutputFree()
{
    ArmTimeout(s, m.dataTimeout);
    s.port->setStatusTrigger(s.outputFreeTrigger, OutputFreeBytes, true);
}

void Transmitter::armOutputUsed()
{
    ArmTimeout(s, m.dataTimeout);
    s.port->setStatusTrigger(s.outputUsedTrigger, 0, true);
}
