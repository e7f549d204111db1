#pragma once

#include "monobitmap.h"

#include <QThreadPool>

#include <deque>
#include <functional>
#include <future>

// The pages of a document made on worker threads and taken in page order: while the converter
// codes one page, the next ones are being drawn. Only a page or two per worker is under way or
// waiting at any time, so memory stays the same whatever the document's length.
class PagesAhead
{
public:
    // Makes page `index` (0-based); called from several worker threads at once.
    using MakePage = std::function<MonoBitmap(int index)>;

    PagesAhead(int pageCount, MakePage make, int workers = defaultWorkers());
    // Drops the pages not started yet and waits for those under way.
    ~PagesAhead();
    PagesAhead(const PagesAhead &) = delete;
    PagesAhead &operator=(const PagesAhead &) = delete;

    // The next page, from page 0 on; throws what making it threw.
    MonoBitmap take();

    // One worker per processor core but the one the caller codes on, and at least one: each
    // worker costs a document and a page's memory of its own, which a core that is busy coding
    // would not pay back.
    static int defaultWorkers();

private:
    void startMore();

    MakePage m_make;
    int m_pageCount;
    int m_window;
    int m_started = 0;
    std::deque<std::future<MonoBitmap>> m_pending;
    QThreadPool m_pool;
};
