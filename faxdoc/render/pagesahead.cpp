#include "pagesahead.h"

#include <QThread>

#include <algorithm>
#include <memory>
#include <stdexcept>

PagesAhead::PagesAhead(int pageCount, MakePage make, int workers)
    : m_make(std::move(make)), m_pageCount(pageCount)
{
    workers = std::clamp(workers, 1, std::max(1, pageCount));
    m_pool.setMaxThreadCount(workers);
    // One page more than there are workers: a worker that finishes while the converter is still
    // coding goes on with the next page instead of waiting.
    m_window = workers + 1;
    startMore();
}

PagesAhead::~PagesAhead()
{
    m_pool.clear();
    m_pool.waitForDone();
}

void PagesAhead::startMore()
{
    while (m_started < m_pageCount && int(m_pending.size()) < m_window) {
        auto page = std::make_shared<std::promise<MonoBitmap>>();
        m_pending.push_back(page->get_future());
        m_pool.start([this, page, index = m_started] {
            try {
                page->set_value(m_make(index));
            } catch (...) {
                page->set_exception(std::current_exception());
            }
        });
        ++m_started;
    }
}

MonoBitmap PagesAhead::take()
{
    if (m_pending.empty())
        throw std::out_of_range("PagesAhead: no page left");
    std::future<MonoBitmap> next = std::move(m_pending.front());
    m_pending.pop_front();
    startMore();
    return next.get();
}

int PagesAhead::defaultWorkers()
{
    return std::max(1, QThread::idealThreadCount() - 1);
}
