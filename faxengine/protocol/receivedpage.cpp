/*
 * Feeds the bytes of one page to a T4MrDecoder for the line counts and appends to the caller's
 * buffer what the file gets. start() makes a fresh decoder, take() feeds it as often as bytes
 * come, and finish() closes it once; the counts and verdicts are read from that decoder, so they
 * stay readable until the next start().
 */
#include "faxengine/protocol/receivedpage.h"

#include "t4encoder.h"

// The decoder with its sink: for MR, every line coded again into `out` while bytes are taken.
struct ReceivedPage::Work : T4MrDecoder::LineSink
{
    Work(unsigned width, bool twoD) : decoder(width, twoD, *this), recode(twoD) { }

    void line(const std::uint8_t *data, std::size_t bytes) override
    {
        // `out` is set only inside take() and finish(). An MH page needs nothing here, as take()
        // has already copied its bytes.
        if (!recode || !out)
            return;
        std::uint8_t record[kMaxCodedLine];
        const std::size_t length =
                CompressRasterLine(data, static_cast<unsigned>(bytes * 8), 0, false, record);
        out->append(reinterpret_cast<const char *>(record), static_cast<qsizetype>(length));
    }

    T4MrDecoder decoder;
    bool recode;
    QByteArray *out = nullptr;
};

ReceivedPage::ReceivedPage() = default;
ReceivedPage::~ReceivedPage() = default;
ReceivedPage::ReceivedPage(ReceivedPage &&) noexcept = default;
ReceivedPage &ReceivedPage::operator=(ReceivedPage &&) noexcept = default;

void ReceivedPage::start(bool wide, bool twoD)
{
    m_twoD = twoD;
    m_finished = false;
    m_work = std::make_unique<Work>(wide ? 2048 : 1728, twoD);
}

void ReceivedPage::take(const char *data, qsizetype size, QByteArray &out)
{
    // Bytes before start() or after finish() are kept unchanged, whatever the coding, but not
    // counted.
    if (!m_work || m_finished || !m_twoD)
        out.append(data, size);
    if (!m_work || m_finished)
        return;
    m_work->out = &out;
    m_work->decoder.feed(reinterpret_cast<const std::uint8_t *>(data),
                         static_cast<std::size_t>(size));
    // The buffer is the caller's and may not outlive this call, so its address is not kept.
    m_work->out = nullptr;
}

void ReceivedPage::finish(QByteArray &out)
{
    if (!m_work || m_finished)
        return;
    // Set first, so that a second finish() adds no second end-of-page record.
    m_finished = true;
    m_work->out = &out;
    m_work->decoder.finish();
    m_work->out = nullptr;
    if (m_twoD) {
        std::uint8_t record[kEndOfPageLength];
        out.append(reinterpret_cast<const char *>(record),
                   static_cast<qsizetype>(MakeEndOfPage(record)));
    }
}

unsigned ReceivedPage::lines() const
{
    return m_work ? m_work->decoder.lines() : 0;
}

unsigned ReceivedPage::damagedLines() const
{
    return m_work ? m_work->decoder.damagedLines() : 0;
}

bool ReceivedPage::cutOff() const
{
    return m_work && m_work->decoder.lines() > 0 && !m_work->decoder.pageEnded();
}

bool ReceivedPage::tooDamaged(bool fine) const
{
    return m_work
            && PageTooDamaged(m_work->decoder.lines(), m_work->decoder.damagedLines(),
                              m_work->decoder.longestDamagedRun(), fine);
}

bool PageTooDamaged(unsigned lines, unsigned damaged, unsigned longestDamagedRun, bool fine)
{
    const unsigned longestRunAllowed = fine ? 16 : 8;
    // Multiplying avoids the rounding of a division: of 100 lines, 10 damaged ones pass (100 > 100
    // is false) and 11 do not.
    return damaged * 10 > lines || longestDamagedRun > longestRunAllowed;
}
