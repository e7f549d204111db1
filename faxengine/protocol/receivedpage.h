#pragma once

#include "t4mrdecoder.h"

#include <QByteArray>

#include <memory>

// A page as it arrives: decoded line by line to count its lines and damaged lines, and, when it
// comes two-dimensionally coded (MR), coded again one-dimensionally (MH) for the file: pages in
// APF files are always MH. An MH page goes into the file exactly as received, damaged lines and
// all, so that a clean page's bytes never change.
class ReceivedPage
{
public:
    ReceivedPage();
    ~ReceivedPage();
    ReceivedPage(ReceivedPage &&) noexcept;
    ReceivedPage &operator=(ReceivedPage &&) noexcept;

    void start(bool wide, bool twoD);
    // Decodes received bytes and appends what goes into the file to `out`.
    void take(const char *data, qsizetype size, QByteArray &out);
    // The end of the page data: appends the rest, and for MR the end-of-page record, to `out`.
    void finish(QByteArray &out);

    bool twoD() const { return m_twoD; }
    unsigned lines() const;
    unsigned damagedLines() const;
    // Whether to ask for the page again (RTN) rather than confirm it (MCF).
    bool tooDamaged(bool fine) const;
    // Lines came but the end of the page (RTC) never did: the call broke off inside the page.
    bool cutOff() const;

private:
    struct Work;
    std::unique_ptr<Work> m_work; // the decoder and the sink it hands its lines to
    bool m_twoD = false;
    bool m_finished = false;
};

// The copy-quality check: a page is asked for again when more than 10 % of its lines are
// damaged, or when a run of damaged lines is taller than about 2 mm (8 lines at standard, 16 at
// fine resolution), enough to wipe out a line of small print. A few scattered damaged lines are
// repaired with the line above them and hardly show; data without any line (no EOL at all) is
// not judged. These are the usual limits of fax receivers; they do not depend on the speed.
bool PageTooDamaged(unsigned lines, unsigned damaged, unsigned longestDamagedRun, bool fine);
