/*
 * Moves page data between the engine and the port in both directions. Outgoing lines pass through
 * the packer or the MR transcoder, get their DLEs doubled and join one pending queue, which drains
 * as the port has room. Incoming characters are freed of DLE coding, gathered in a buffer and
 * passed through the page decoder into the file. Both sides keep their state in structures outside
 * the classes, so work can stop at any character and go on at the next event.
 */
#include "faxengine/protocol/pagepump.h"

#include "faxengine/faxcodes.h"
#include "faxengine/faxsession.h"
#include "faxengine/protocol/faxpagetext.h"
#include "faxengine/protocol/receivefaxfile.h"
#include "faxengine/vfcomport.h"

namespace {

constexpr char Dle = 0x10;
constexpr char Etx = 0x03;
constexpr int MaxCharsPerEvent = 10000;
constexpr int FileBufferSize = 4096;

// Swaps nibbles, then bit pairs, then single bits: 0x01 becomes 0x10, 0x40 and at last 0x80.
unsigned char ReverseBits(unsigned char b)
{
    b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    b = static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    return b;
}

} // namespace

// False means that the port is full or refused the block; the unsent bytes stay queued in order
// for the next call.
bool PageSender::flushPending()
{
    while (!out.pending.isEmpty()) {
        const int room = s.port->outBuffFree();
        if (room <= 0)
            return false;
        const int n = static_cast<int>(std::min<qsizetype>(room, out.pending.size()));
        if (s.port->putBlock(out.pending.constData(), n) != 0)
            return false;
        out.pending.remove(0, n);
    }
    return true;
}

void PageSender::sendRaw(const QByteArray &bytes)
{
    // New bytes go behind those still waiting, never directly to the port, or they would overtake
    // them.
    out.pending += bytes;
    flushPending();
}

void PageSender::sendCoded(const char *data, qsizetype size)
{
    QByteArray coded;
    coded.reserve(size + size / 16 + 8);
    for (qsizetype i = 0; i < size; ++i) {
        coded += data[i];
        // DLE followed by ETX ends the data, so a 0x10 within the page must go out twice to be
        // read as data.
        if (data[i] == Dle)
            coded += Dle;
    }
    sendRaw(coded);
}

void PageSender::startPage()
{
    // A new packer forgets any bits left from the page before. Whether out.mr is set decides the
    // path of every later line of this page.
    out.packer = T4LinePacker();
    out.mr.reset();
    if (s.modem.twoDim) {
        // A 1-D line every 2 lines at standard resolution and every 4 at fine, so that a line
        // lost on the line spoils the same height of the page.
        out.mr = std::make_unique<T4MrTranscoder>(s.modem.wide ? 2048 : 1728, s.modem.fine ? 4 : 2);
    }
}

void PageSender::sendLine(const QByteArray &record)
{
    std::vector<std::uint8_t> packed;
    const auto *data = reinterpret_cast<const std::uint8_t *>(record.constData());
    const auto size = static_cast<std::size_t>(record.size());
    // The minimum is given in bytes and the coders want bits: 20 becomes 160, and a negative value
    // counts as 0.
    const unsigned minimumBits = static_cast<unsigned>(std::max(0, s.modem.minimumLineBytes)) * 8;
    if (out.mr) {
        out.mr->setMinimumLineBits(minimumBits);
        out.mr->add(data, size, packed);
    } else {
        out.packer.setMinimumLineBits(minimumBits);
        out.packer.addLine(data, size, packed);
    }
    sendCoded(reinterpret_cast<const char *>(packed.data()), static_cast<qsizetype>(packed.size()));
}

void PageSender::sendPageBlock(const QByteArray &block)
{
    if (out.mr) {
        sendLine(block); // the MR coder takes pieces of code of any size
        return;
    }
    // The block bypasses the packer, so bits still held there must go first or they would come out
    // after it.
    flushLines();
    sendCoded(block);
}

void PageSender::flushLines()
{
    std::vector<std::uint8_t> last;
    if (out.mr)
        out.mr->flush(last);
    else
        out.packer.flush(last);
    sendCoded(reinterpret_cast<const char *>(last.data()), static_cast<qsizetype>(last.size()));
}

void PageSender::padToBufferMinimum(int bufferMinimum)
{
    // Held bits are flushed first so that they are counted and the fill follows a complete byte.
    // With a minimum of 100 and 40 bytes queued, 61 zeros bring the queue to 101.
    flushLines();
    const int used = s.port->outBuffUsed() + static_cast<int>(out.pending.size());
    if (used <= bufferMinimum)
        sendRaw(QByteArray(bufferMinimum - used + 1, '\0'));
}

void PageSender::sendBlankLines(int count)
{
    const QByteArray line = CodedBlankLine(s.modem.pageWide());
    for (int i = 0; i < count; ++i)
        sendLine(line);
}

void PageSender::sendTextRows(const QString &text, TFaxFont fontType, bool fine)
{
    const FaxFont font = LoadFaxFont(fontType, fine);
    for (const QByteArray &row : RenderTextLine(font, text, s.modem.pageWide()))
        sendLine(row);
}

void PageSender::endPageData()
{
    if (out.mr) {
        // The MH code's own RTC ended the decoding; the page ends with the MR one.
        std::vector<std::uint8_t> last;
        out.mr->finishPage(last);
        sendCoded(reinterpret_cast<const char *>(last.data()), static_cast<qsizetype>(last.size()));
    }
    flushLines();
    if (s.faxClass == fcClass1) {
        // Sent raw, since sendCoded would double the DLE and turn the end mark into data.
        sendRaw(QByteArray("\x10\x03", 2));
        s.progress = FaxStatus::SendingPageData;
    }
}

void PageSender::endClass2Page(bool morePages)
{
    Q_ASSERT(s.faxClass == fcClass2 || s.faxClass == fcClass2_0);
    // The mark goes straight to the port, past the pending queue, so that queue must be empty or
    // the mark would cut into the page.
    Q_ASSERT(out.pending.isEmpty());
    QByteArray end;
    end += Dle;
    end += s.faxClass == fcClass2_0 ? (morePages ? ',' : '.') : Etx;
    s.port->putString(end);
}

void PageReceiver::startPage()
{
    in.buffer.clear();
    in.lastByte = -1;
}

void PageReceiver::beginPage(bool wide, bool twoD)
{
    startPage();
    in.page.start(wide, twoD);
}

int PageReceiver::write(const QByteArray &bytes)
{
    return bytes.isEmpty() ? 0 : m_file.write(bytes.constData(), bytes.size());
}

int PageReceiver::flush()
{
    if (in.buffer.isEmpty())
        return 0;
    QByteArray coded;
    in.page.take(in.buffer.constData(), in.buffer.size(), coded);
    // Cleared before the write, so data whose write fails is not offered again.
    in.buffer.clear();
    return write(coded);
}

bool PageReceiver::receive(bool &failed)
{
    Q_ASSERT(m_file.pageOpen());
    failed = false;
    const bool reverse = s.faxClass == fcClass2; // Class 2 modems pass the bits in line order
    for (int n = 0; n < MaxCharsPerEvent; ++n) {
        if (!s.port->charReady()) {
            // Each time the port runs dry the timeout starts anew, so it measures silence on the
            // line and not the length of the page.
            ArmTimeout(s, s.modem.responseTimeout);
            return false;
        }
        const char c = s.port->getChar();
        // lastByte outlives the call, so a DLE read at the end of one event still pairs with the
        // first character of the next.
        const bool afterDle = in.lastByte == Dle;
        if (afterDle && c == Etx) {
            // The buffered data goes through the decoder before finish closes the page; the rest
            // that finish gives is then written last.
            int rc = flush();
            if (rc == 0) {
                QByteArray rest;
                in.page.finish(rest);
                rc = write(rest);
            }
            if (rc) {
                ReportError(s, rc);
                failed = true;
            }
            return true;
        }
        // A single DLE is held back and not stored: 10 10 stores one 10, and 10 41 stores just 41.
        // Bits are reversed only after this test, because DLE and ETX arrive in their plain form.
        if (c != Dle || afterDle) {
            const unsigned char byte = reverse ? ReverseBits(static_cast<unsigned char>(c))
                                               : static_cast<unsigned char>(c);
            in.buffer += static_cast<char>(byte);
            if (in.buffer.size() >= FileBufferSize) {
                if (const int rc = flush()) {
                    ReportError(s, rc);
                    failed = true;
                    return true;
                }
            }
            ++s.pageBytesDone;
            // Also reset after a doubled DLE, so that 10 10 03 is read as the data 10 03 and not
            // as the end of the page.
            in.lastByte = -1;
        } else {
            in.lastByte = Dle;
        }
    }
    // The limit was reached with the page still open; the caller has to call again for the rest.
    return false;
}
