#pragma once

#include "faxengine/protocol/receivedpage.h"
#include "font/faxfont.h"
#include "t4mrtranscoder.h"
#include "t4packer.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct FaxSession;
class ReceiveFaxFile;

// The page data on the line, the same for both directions' classes: coded scan lines going out
// with DLE doubling and no more fill than the receiver needs, and coded data coming in with DLE
// transparency into the received file.

// What the sending side keeps between events.
struct PageOutput
{
    QByteArray pending; // coded bytes the port's output buffer could not take yet
    T4LinePacker packer; // scan lines of the page, packed without fill
    // The page's lines recoded two-dimensionally, when the session codes MR; none for MH.
    std::unique_ptr<T4MrTranscoder> mr;
};

class PageSender
{
public:
    PageSender(FaxSession &session, PageOutput &output) : s(session), out(output) { }

    // A new page: its first line starts on a byte of its own, coded MR when the session
    // negotiated two-dimensional coding.
    void startPage();
    // Hands the port as much of the pending output as its buffer takes; true when all went.
    bool flushPending();
    bool hasPending() const { return !out.pending.isEmpty(); }
    void dropPending() { out.pending.clear(); }

    void sendRaw(const QByteArray &bytes);
    // Page bytes with every DLE doubled.
    void sendCoded(const char *data, qsizetype size);
    void sendCoded(const QByteArray &bytes) { sendCoded(bytes.constData(), bytes.size()); }
    // A coded scan line, packed against the one before it, with fill only up to the receiver's
    // minimum scan-line length.
    void sendLine(const QByteArray &record);
    // A block of a page's coded lines stored without line records.
    void sendPageBlock(const QByteArray &block);
    // Completes the last byte of the packed lines; before anything else joins the page data.
    void flushLines();
    // Tops the queue up with zero fill to bufferMinimum + 1 bytes.
    void padToBufferMinimum(int bufferMinimum);
    void sendBlankLines(int count);
    // One line of text in the fax font, a scan line per pixel row; `fine` is the resolution of
    // the line, which a page of the other resolution is converted to.
    void sendTextRows(const QString &text, TFaxFont font, bool fine);
    // All page data is queued: Class 1 closes it with DLE ETX at once.
    void endPageData();
    // The page has left the port: Class 2 closes it with DLE ETX, Class 2.0 with DLE "," when
    // more pages follow and DLE "." after the last.
    void endClass2Page(bool morePages);

private:
    FaxSession &s;
    PageOutput &out;
};

// What the receiving side keeps between events.
struct PageInput
{
    QByteArray buffer; // page data waiting to be written (up to 4096 bytes)
    int lastByte = -1; // the previous byte when it was a DLE; -1 none
    ReceivedPage page; // the page decoded as it comes, for its copy quality and MR to MH
};

class PageReceiver
{
public:
    PageReceiver(FaxSession &session, PageInput &input, ReceiveFaxFile &file)
        : s(session), in(input), m_file(file)
    { }

    void startPage();
    // The page data starts: lines of 2048 pixels when wide, MR when twoD.
    void beginPage(bool wide, bool twoD);
    // Reads waiting page data, at most 10000 characters per call. True at the end of the page
    // (DLE ETX), or on a write error with `failed` set (the error is reported).
    bool receive(bool &failed);
    // Writes the buffered data to the file; 0 or the write error.
    int flush();

private:
    int write(const QByteArray &bytes);

    FaxSession &s;
    PageInput &in;
    ReceiveFaxFile &m_file;
};
