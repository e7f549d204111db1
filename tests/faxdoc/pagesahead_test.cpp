// Pages drawn on worker threads come out in page order, with what went wrong at the page it went
// wrong, and only a few pages are ever under way.
#include "faxerrors.h"
#include "pagesahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// A page that tells which one it is by its width.
MonoBitmap pageNumbered(int index)
{
    return MonoBitmap(index + 1, 1);
}

} // namespace

// Page 0 is held back until page 1 is made: both are drawn at once, and page 0 still comes first.
TEST(PagesAhead, LaterPagesMadeFirstStillComeInOrder)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool pageOneMade = false;
    bool pageZeroWaited = false;
    PagesAhead pages(
            6,
            [&](int index) {
                std::unique_lock lock(mutex);
                if (index == 0)
                    pageZeroWaited = changed.wait_for(lock, std::chrono::seconds(30),
                                                      [&] { return pageOneMade; });
                if (index == 1) {
                    pageOneMade = true;
                    changed.notify_all();
                }
                return pageNumbered(index);
            },
            2);
    for (int index = 0; index < 6; ++index)
        EXPECT_EQ(pages.take().width(), index + 1);
    EXPECT_TRUE(pageZeroWaited);
}

// Whatever the number of workers, no page is started more than one page beyond the workers
// ahead of the pages taken, and every page is made once.
TEST(PagesAhead, OnlyAFewPagesAreUnderWay)
{
    for (const int workers : { 1, 2, 4 }) {
        SCOPED_TRACE(workers);
        std::atomic<int> made = 0, taken = 0, mostAhead = 0;
        {
            PagesAhead pages(
                    20,
                    [&](int index) {
                        ++made;
                        const int ahead = index - taken;
                        int most = mostAhead;
                        while (ahead > most && !mostAhead.compare_exchange_weak(most, ahead)) { }
                        return pageNumbered(index);
                    },
                    workers);
            for (int index = 0; index < 20; ++index) {
                EXPECT_EQ(pages.take().width(), index + 1);
                ++taken;
            }
        }
        EXPECT_EQ(made, 20);
        EXPECT_LE(mostAhead, workers + 1);
    }
}

// A page that cannot be made gives its error when its turn comes; the pages before it are fine.
TEST(PagesAhead, AFailedPageThrowsInItsTurn)
{
    PagesAhead pages(5, [](int index) {
        if (index == 2)
            throw EBadDocument(FaxError::DocumentDamaged);
        return pageNumbered(index);
    });
    EXPECT_EQ(pages.take().width(), 1);
    EXPECT_EQ(pages.take().width(), 2);
    try {
        pages.take();
        ADD_FAILURE() << "page 2 came out";
    } catch (const EBadDocument &e) {
        EXPECT_EQ(e.code(), FaxError::DocumentDamaged);
    }
}

// Dropped after the first page (a cancelled job), it drops the pages not started and waits for
// those under way: no more than the few pages ahead are ever made.
TEST(PagesAhead, DroppingItStopsTheWork)
{
    std::atomic<int> made = 0;
    {
        PagesAhead pages(
                100,
                [&](int index) {
                    ++made;
                    return pageNumbered(index);
                },
                2);
        pages.take();
    }
    EXPECT_LE(made, 4);
}
