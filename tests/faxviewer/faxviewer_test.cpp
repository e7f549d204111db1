// The fax viewer widget, driven offscreen the way a user and the view window drive it.
#include "faxerrors.h"
#include "faxtestutil.h"
#include "faxunpacker.h"
#include "faxviewer.h"
#include "unpacker.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <fstream>

using namespace faxtest;

namespace {

// Pages of text, each from its own seed, so that every page looks different.
std::vector<MonoBitmap> textPages(int count, int height)
{
    std::vector<MonoBitmap> pages;
    // Page i takes seed 11 + i, so a count of 3 uses seeds 11, 12 and 13.
    for (int i = 0; i < count; ++i)
        pages.push_back(textLikePage(1728, height, 11u + static_cast<unsigned>(i)));
    return pages;
}

// A page as the unpacker gives it to everyone (1 = black, width the used part of the lines).
MonoBitmap unpacked(const std::string &file, unsigned page)
{
    // A fresh unpacker, separate from the one behind the viewer, supplies the reference bitmap.
    // Pages count from 1.
    TVfFaxUnpacker unpacker;
    unpacker.SetInFileName(file);
    return unpacker.PageToBitmap(page);
}

// The page turned by netpbm's pnmflip (-r90 turns anticlockwise, -r270 clockwise).
MonoBitmap TurnedByPnmflip(const MonoBitmap &page, const std::string &turn)
{
    TempDir work;
    writePbm(work.path("page.pbm"), page);
    // The status is 0 on success. Both paths go to the shell unquoted, so they must hold no spaces
    // or shell characters.
    const int status =
            run("pnmflip " + turn + " " + work.path("page.pbm") + " > " + work.path("turned.pbm"));
    // EXPECT rather than ASSERT, because gtest's fatal checks need a function returning void.
    // After a failure the empty bitmap stands in for the result, so the output file is not read
    // and the caller's comparison goes on.
    EXPECT_EQ(status, 0) << "pnmflip " << turn;
    return status == 0 ? readPbm(work.path("turned.pbm")) : MonoBitmap();
}

// Gives each test a new viewer with no file opened yet and a three-page fax on disk; tests open it
// themselves so that they can set up spies or options first.
class FaxViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        threePages = dir.path("three.apf");
        writeCodedApf(threePages, textPages(3, 400), true);
        viewer.resize(322, 242); // a 320 x 240 window inside the border
        // With the bars hidden they take no room from the viewport, while their ranges and values
        // still work. The tests read and set the scroll position through them.
        viewer.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewer.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewer.show();
        // A fatal failure here makes gtest skip the test body. That matters because the scroll
        // limits, mouse positions and grabbed images below are all worked out for a viewport of
        // exactly 320 x 240.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        ASSERT_EQ(viewer.viewport()->size(), QSize(320, 240));
    }

    // Keys go to the viewer itself, whereas mouse and drop events go to its viewport, which is
    // where a Qt scroll area receives them.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&viewer, static_cast<Qt::Key>(key), modifiers);
    }

    // The position is in viewport coordinates, and buttons is the state after the event: a release
    // therefore passes NoButton, while a drag move passes LeftButton.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        // A move is caused by no button, so its own button is NoButton and only the held buttons
        // show that a drag is going on.
        QMouseEvent event(type, at, viewer.viewport()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        // sendEvent delivers synchronously, so the caller can check the viewer's state on the next
        // line without running the event loop.
        QCoreApplication::sendEvent(viewer.viewport(), &event);
    }

    // Members are destroyed in reverse order, so the viewer goes before the directory object that
    // its open file belongs to.
    TempDir dir;
    std::string threePages;
    TVfFaxViewer viewer;
};

TEST_F(FaxViewerTest, OpeningShowsPageOneWithOneNotification)
{
    // The spy must exist before the file is opened, or the notification for page 1 would be
    // missed.
    QSignalSpy changes(&viewer, &TVfFaxViewer::OnPageChange);
    viewer.SetFileName(QString::fromStdString(threePages));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(viewer.PageCount(), 3u);
    EXPECT_EQ(viewer.CurrentPage(), 1u);
    EXPECT_EQ(viewer.apwViewGetBitmap(1), unpacked(threePages, 1));
    EXPECT_EQ(viewer.PageWidth(), unpacked(threePages, 1).width());

    // The count rises only when the page really changes: 2 after the jump to page 3, still 2 after
    // trying to go beyond it, 3 after the return to page 1, and still 3 after trying to go before
    // it.
    viewer.GoLastPage();
    EXPECT_EQ(viewer.CurrentPage(), 3u);
    EXPECT_EQ(changes.count(), 2);
    viewer.GoNextPage();
    EXPECT_EQ(viewer.CurrentPage(), 3u);
    EXPECT_EQ(changes.count(), 2);
    viewer.GoFirstPage();
    viewer.GoPrevPage();
    EXPECT_EQ(viewer.CurrentPage(), 1u);
    EXPECT_EQ(changes.count(), 3);

    // Two ways of reporting the same mistake: the setter throws, the apwView call returns a code.
    // Both 4 and 0 lie outside pages 1 to 3, and neither may move the viewer.
    EXPECT_THROW(viewer.SetCurrentPage(4), EBadArgument);
    EXPECT_EQ(viewer.apwViewGotoPage(0), FaxError::BadArgument);
    EXPECT_EQ(viewer.CurrentPage(), 1u);
}

TEST_F(FaxViewerTest, PageKeys)
{
    struct Case
    {
        unsigned from;
        int key;
        Qt::KeyboardModifiers modifiers;
        unsigned to;
    };
    const Case cases[] = {
        { 1, Qt::Key_PageDown, Qt::NoModifier, 2 },
        { 3, Qt::Key_PageDown, Qt::NoModifier, 3 }, // nothing beyond the last page
        { 2, Qt::Key_PageUp, Qt::NoModifier, 1 },
        { 1, Qt::Key_PageUp, Qt::NoModifier, 1 },
        { 1, Qt::Key_End, Qt::ControlModifier, 3 },
        { 3, Qt::Key_Home, Qt::ControlModifier, 1 },
    };
    viewer.SetFileName(QString::fromStdString(threePages));
    for (const Case &c : cases) {
        // The starting page is set before the spy is made, so only a change caused by the key is
        // counted.
        viewer.SetCurrentPage(c.from);
        QSignalSpy changes(&viewer, &TVfFaxViewer::OnPageChange);
        key(c.key, c.modifiers);
        EXPECT_EQ(viewer.CurrentPage(), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(changes.count(), c.to == c.from ? 0 : 1) << c.from << " key " << c.key;
    }
}

TEST_F(FaxViewerTest, ScrollKeys)
{
    viewer.SetFileName(QString::fromStdString(threePages));
    const QSize page = viewer.DisplayedPageSize();
    // The furthest scroll position, where the page's last column and row touch the window's edge.
    // It is computed because the page width depends on the used part of the lines.
    const QPoint end(page.width() - 320, page.height() - 240);
    struct Case
    {
        QPoint from;
        int key;
        Qt::KeyboardModifiers modifiers;
        QPoint to;
    };
    // An arrow key moves 8 pixels, or 80 with Ctrl, and stops at the edges: Ctrl+Left from 40
    // gives 0 rather than -40, and Down from 3 pixels above the end moves only 3.
    const Case cases[] = {
        { { 0, 0 }, Qt::Key_Down, Qt::NoModifier, { 0, 8 } },
        { { 0, 0 }, Qt::Key_Down, Qt::ControlModifier, { 0, 80 } },
        { { 0, 0 }, Qt::Key_Right, Qt::NoModifier, { 8, 0 } },
        { { 40, 40 }, Qt::Key_Left, Qt::ControlModifier, { 0, 40 } }, // no further than 0
        { { 40, 40 }, Qt::Key_Up, Qt::NoModifier, { 40, 32 } },
        { { 0, 0 }, Qt::Key_End, Qt::NoModifier, { end.x(), 0 } },
        { { 40, 40 }, Qt::Key_Home, Qt::NoModifier, { 0, 40 } },
        { { 0, 0 }, Qt::Key_PageDown, Qt::ControlModifier, { 0, end.y() } },
        { { 40, 40 }, Qt::Key_PageUp, Qt::ControlModifier, { 40, 0 } },
        { { 40, end.y() - 3 }, Qt::Key_Down, Qt::NoModifier, { 40, end.y() } },
        { { 40, 40 }, Qt::Key_Home, Qt::ControlModifier, { 0, 0 } }, // on page 1: home
    };
    for (const Case &c : cases) {
        // Setting the bars directly makes each case independent of where the one before it ended.
        viewer.horizontalScrollBar()->setValue(c.from.x());
        viewer.verticalScrollBar()->setValue(c.from.y());
        key(c.key, c.modifiers);
        EXPECT_EQ(viewer.ScrollPosition(), c.to)
                << "key " << c.key << " from " << c.from.x() << ',' << c.from.y();
        // Ctrl+PageUp and Ctrl+PageDown scroll within the page, while the same keys without Ctrl
        // turn pages; this check would catch a mix-up.
        EXPECT_EQ(viewer.CurrentPage(), 1u);
    }
}

TEST_F(FaxViewerTest, ScalingSetsDisplayedSizeAndScrollRanges)
{
    viewer.SetFileName(QString::fromStdString(threePages));
    const MonoBitmap page = unpacked(threePages, 1);
    struct Case
    {
        unsigned hm, hd, vm, vd;
    };
    const Case cases[] = { { 1, 2, 1, 2 }, { 2, 1, 2, 1 }, { 3, 4, 1, 1 }, { 1, 1, 1, 3 } };
    for (const Case &c : cases) {
        // The four factors and the switch are changed as one group between StartUpdate and
        // EndUpdate, and the result is checked only after the group is closed.
        viewer.StartUpdate();
        viewer.SetHorizMult(c.hm);
        viewer.SetHorizDiv(c.hd);
        viewer.SetVertMult(c.vm);
        viewer.SetVertDiv(c.vd);
        viewer.SetScaling(true);
        viewer.EndUpdate();
        // Multiplying before dividing keeps the fraction until the end, and the division then
        // rounds down: 400 lines at 1/3 give 133. That is less than the window's 240, so the
        // vertical range below becomes 0.
        const QSize expected(int(page.width() * c.hm / c.hd), int(page.height() * c.vm / c.vd));
        EXPECT_EQ(viewer.DisplayedPageSize(), expected) << c.hm << '/' << c.hd;
        EXPECT_EQ(viewer.horizontalScrollBar()->maximum(), std::max(expected.width() - 320, 0));
        EXPECT_EQ(viewer.verticalScrollBar()->maximum(), std::max(expected.height() - 240, 0));
        // The page keeps its size; only the display is scaled.
        EXPECT_EQ(viewer.PageWidth(), page.width());
    }
    // The factors of the last case stay set; switching scaling off alone must bring back the
    // page's own size.
    viewer.SetScaling(false);
    EXPECT_EQ(viewer.DisplayedPageSize(), QSize(page.width(), page.height()));
}

TEST_F(FaxViewerTest, AFileThatIsNoFaxLeavesThePageShown)
{
    viewer.SetFileName(QString::fromStdString(threePages));
    viewer.GoNextPage();
    // Taken on page 2, so that a failed opening which fell back to page 1 would show up in both
    // the page number and the picture.
    const QImage before = viewer.viewport()->grab().toImage();

    const std::string text = dir.path("notes.txt");
    std::ofstream(text) << "Dear all,\nthis is no fax.\n";
    EXPECT_THROW(viewer.SetFileName(QString::fromStdString(text)), EFaxBadFormat);
    EXPECT_EQ(viewer.PageCount(), 3u);
    EXPECT_EQ(viewer.CurrentPage(), 2u);
    EXPECT_EQ(viewer.viewport()->grab().toImage(), before);

    EXPECT_EQ(viewer.apwViewSetFile(QString::fromStdString(dir.path("missing.apf"))),
              FaxError::FileNotFound);
    EXPECT_EQ(viewer.CurrentPage(), 2u);
}

TEST_F(FaxViewerTest, TurningOnceAndBackGivesTheTurnInTotal)
{
    // Quarter turn clockwise, then to anticlockwise: a half turn of the shown page, and pages
    // unpacked later come up turned anticlockwise; with the whole fax loaded, too.
    for (const bool whole : { false, true }) {
        // An empty name closes the fax, so the loading mode is changed with no file open and the
        // next opening uses it.
        viewer.SetFileName(QString());
        viewer.SetLoadWholeFax(whole);
        viewer.SetFileName(QString::fromStdString(threePages));
        viewer.SetPageRotation(1);
        const MonoBitmap once = viewer.apwViewGetBitmap(1);
        viewer.SetPageRotation(3);
        // Going from 1 to 3 adds two quarter turns to the page already turned. If 3 were applied
        // on top of 1, the page would have made four quarter turns and come back upright, failing
        // this check and the next.
        EXPECT_EQ(viewer.apwViewGetBitmap(1), TurnedByPnmflip(once, "-r180")) << whole;
        EXPECT_EQ(viewer.apwViewGetBitmap(1), TurnedByPnmflip(unpacked(threePages, 1), "-r90"));
        viewer.GoNextPage();
        EXPECT_EQ(viewer.apwViewGetBitmap(2), TurnedByPnmflip(unpacked(threePages, 2), "-r90"));
        // After a quarter turn the displayed width is the unpacked page's height, and the other
        // way round.
        EXPECT_EQ(viewer.DisplayedPageSize(),
                  QSize(unpacked(threePages, 2).height(), unpacked(threePages, 2).width()));
    }
}

TEST_F(FaxViewerTest, TurnsMatchNetpbm)
{
    // A standard page of an odd number of lines: double height, then turned.
    const std::string file = dir.path("standard.apf");
    writeCodedApf(file, { textLikePage(1728, 141, 5) }, false);
    const MonoBitmap page = unpacked(file, 1);
    // The viewer counts quarter turns clockwise and pnmflip counts degrees anticlockwise, so
    // rotation n matches 360 - 90 * n: 1 gives 270, 2 gives 180 and 3 gives 90.
    const std::pair<int, const char *> turns[] = { { 1, "-r270" }, { 2, "-r180" }, { 3, "-r90" } };
    for (const auto &[rotation, pnmflipTurn] : turns) {
        viewer.SetFileName(QString::fromStdString(file));
        viewer.SetPageRotation(rotation);
        EXPECT_EQ(viewer.apwViewGetBitmap(1), TurnedByPnmflip(page, pnmflipTurn)) << rotation;
        // Closing the file lets the next rotation start from a newly opened page instead of the
        // one just turned.
        viewer.SetFileName(QString());
    }
}

TEST_F(FaxViewerTest, DraggingBelowTheWindowScrollsAndExtendsTheSelection)
{
    viewer.SetFileName(QString::fromStdString(threePages));
    mouse(QEvent::MouseButtonPress, { 10, 20 }, Qt::LeftButton);
    EXPECT_TRUE(viewer.IsMarking());
    mouse(QEvent::MouseMove, { 100, 100 }, Qt::LeftButton);
    // A QRect made from two points includes both corners, so this selection is 91 x 81 pixels.
    EXPECT_EQ(viewer.Selection(), QRect(QPoint(10, 20), QPoint(100, 100)));

    // 10 pixels below: one step at once, then one step every 50 ms.
    mouse(QEvent::MouseMove, { 100, 250 }, Qt::LeftButton);
    EXPECT_EQ(viewer.ScrollPosition(), QPoint(0, 8));
    // The selection is kept in page coordinates. Its lower edge is held at the window's last row,
    // 239, and moves with the scroll position: 239 + 8 = 247.
    EXPECT_EQ(viewer.Selection(), QRect(QPoint(10, 20), QPoint(100, 239 + 8)));
    // About four ticks fit into 240 ms, but only two are required below, which leaves room for
    // late timers. The exact distance is therefore read back, not assumed.
    QTest::qWait(240);
    const int scrolled = viewer.ScrollPosition().y();
    EXPECT_GE(scrolled, 8 + 2 * 8);
    EXPECT_EQ(scrolled % 8, 0);
    // No mouse event arrived during the wait, so the timer itself must have extended the
    // selection.
    EXPECT_EQ(viewer.Selection().bottom(), 239 + scrolled);

    // Far below: two steps a tick.
    mouse(QEvent::MouseMove, { 100, 300 }, Qt::LeftButton);
    QTest::qWait(120);
    EXPECT_GE(viewer.ScrollPosition().y(), scrolled + 2 * 16);

    // Back inside: the scrolling stops, the selection follows the mouse.
    mouse(QEvent::MouseMove, { 50, 60 }, Qt::LeftButton);
    const int stopped = viewer.ScrollPosition().y();
    QTest::qWait(120);
    EXPECT_EQ(viewer.ScrollPosition().y(), stopped);
    mouse(QEvent::MouseButtonRelease, { 50, 60 }, Qt::NoButton);
    EXPECT_FALSE(viewer.IsMarking());
    // The start stays at the page position where the button went down, although the page has
    // scrolled since. The end is the window row 60 plus the distance scrolled.
    EXPECT_EQ(viewer.Selection(), QRect(QPoint(10, 20), QPoint(50, 60 + stopped)));

    // A click without moving leaves no selection.
    mouse(QEvent::MouseButtonPress, { 30, 30 }, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, { 30, 30 }, Qt::NoButton);
    EXPECT_TRUE(viewer.Selection().isEmpty());
}

// Black pixels of a clipboard image as a page bitmap.
MonoBitmap clipboardBitmap()
{
    const QImage image = QGuiApplication::clipboard()->image();
    MonoBitmap bitmap(image.width(), image.height());
    // A grey level below 128 counts as black, so the comparison does not depend on the image
    // format the clipboard hands back.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            bitmap.setPixel(x, y, qGray(image.pixel(x, y)) < 128);
    return bitmap;
}

MonoBitmap region(const MonoBitmap &page, QRect rect)
{
    // rect is in page pixels and becomes a bitmap with its origin at (0, 0), ready to be compared
    // with a copy or a screenshot.
    MonoBitmap part(rect.width(), rect.height());
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            part.setPixel(x, y, page.pixel(rect.x() + x, rect.y() + y));
    return part;
}

TEST_F(FaxViewerTest, CopyPutsTheSelectedPixelsOnTheClipboard)
{
    // The order of these checks matters: without a fax the error is NoImageLoaded, and once a fax
    // is open but nothing is selected it becomes NoBlockMarked.
    EXPECT_EQ(viewer.apwViewCopy(), FaxError::NoImageLoaded);
    EXPECT_EQ(viewer.apwViewSelectAll(), FaxError::NoImageLoaded);
    viewer.SetFileName(QString::fromStdString(threePages));
    EXPECT_EQ(viewer.apwViewCopy(), FaxError::NoBlockMarked);

    const MonoBitmap page = unpacked(threePages, 1);
    // Column 61 lies 5 pixels into a group of eight, so copying has to shift bits instead of
    // moving whole bytes.
    const QRect pageArea(61, 3, 203, 57); // odd corners, across byte edges
    // 1:1: the page's pixels.
    ASSERT_EQ(viewer.apwViewSelect(pageArea), 0);
    ASSERT_EQ(viewer.apwViewCopy(), 0);
    EXPECT_EQ(clipboardBitmap(), region(page, pageArea));

    // Zoomed in twice: every page pixel twice in each direction.
    viewer.SetHorizMult(2);
    viewer.SetVertMult(2);
    viewer.SetScaling(true);
    // Selections are given in displayed pixels, so the page area is doubled here: corner (122, 6),
    // size 406 x 114.
    ASSERT_EQ(viewer.apwViewSelect(QRect(pageArea.topLeft() * 2, pageArea.size() * 2)), 0);
    ASSERT_EQ(viewer.apwViewCopy(), 0);
    EXPECT_EQ(clipboardBitmap(),
              StretchBitmap(region(page, pageArea), pageArea.width() * 2, pageArea.height() * 2));

    // Zoomed out by half: each pixel stands for 2 x 2 page pixels, black when any of them is.
    viewer.StartUpdate();
    // Scaling is still on from the step before, so the multipliers must go back to 1 for the
    // divisors to give exactly one half.
    viewer.SetHorizMult(1);
    viewer.SetVertMult(1);
    viewer.SetHorizDiv(2);
    viewer.SetVertDiv(2);
    viewer.EndUpdate();
    // Even corners and sizes make each displayed pixel cover one whole 2 x 2 block. Halved, the
    // area starts at (30, 2) and measures 100 x 28.
    const QRect even(60, 4, 200, 56);
    ASSERT_EQ(viewer.apwViewSelect(QRect(even.topLeft() / 2, even.size() / 2)), 0);
    ASSERT_EQ(viewer.apwViewCopy(), 0);
    EXPECT_EQ(clipboardBitmap(), StretchBitmap(region(page, even), 100, 28));

    // A selection reaching beyond the page is clipped to it.
    ASSERT_EQ(viewer.apwViewSelect(QRect(-10, -10, 30, 30)), 0);
    // The request covers -10 to 19 in both directions; what remains is 0 to 19, which is 20
    // pixels.
    EXPECT_EQ(viewer.Selection(), QRect(0, 0, 20, 20));
}

TEST_F(FaxViewerTest, APageChangeWhileAPageIsUnpackedIsIgnored)
{
    viewer.SetFileName(QString::fromStdString(threePages));
    // -1 shows that the timer has not run, since the ignored call is expected to return 0.
    int during = -1;
    bool busy = false;
    // Unpacking page 2 lets timers run; the page change asked for meanwhile does nothing.
    QTimer::singleShot(0, &viewer, [&] {
        busy = TVfFaxViewer::Busy();
        during = viewer.apwViewGotoPage(3);
    });
    // The test runs no event loop of its own before the checks, so the timer can fire only while
    // this call is unpacking the page.
    ASSERT_EQ(viewer.apwViewGotoPage(2), 0);
    EXPECT_TRUE(busy);
    // An ignored request reports success, so a caller cannot tell from 0 that the page changed;
    // CurrentPage has to be asked.
    EXPECT_EQ(during, 0);
    EXPECT_EQ(viewer.CurrentPage(), 2u);
    EXPECT_FALSE(TVfFaxViewer::Busy());
}

TEST_F(FaxViewerTest, StandardPagesAndBlankLines)
{
    // 100 standard lines: a text line, 40 blank lines, a text line, 58 blank lines.
    MonoBitmap page(1728, 100);
    // The strokes end at column 399, which makes the used width 400 instead of the full 1728.
    for (int x = 100; x < 400; ++x) {
        page.setPixel(x, 0, true);
        page.setPixel(x, 41, true);
    }
    const std::string file = dir.path("standard.apf");
    writeCodedApf(file, { page }, false);
    struct Case
    {
        TAutoScaleMode mode;
        bool squeeze;
        QSize size;
    };
    const Case cases[] = {
        { asDoubleHeight, false, { 400, 200 } }, // the page keeps its look
        { asHalfWidth, false, { 208, 100 } },
        { asNone, false, { 400, 100 } },
        // 40 blank lines become 5, the 58 at the end 5 too: 1 + 5 + 1 + 5 lines, each twice.
        { asDoubleHeight, true, { 400, 24 } },
    };
    for (const Case &c : cases) {
        // All options are set while no file is open, because the loop closes the fax after each
        // case; the opening then applies them together.
        viewer.SetAutoScaleMode(c.mode);
        viewer.SetWhitespaceFrom(20);
        viewer.SetWhitespaceTo(5);
        viewer.SetWhitespaceCompression(c.squeeze);
        viewer.SetFileName(QString::fromStdString(file));
        EXPECT_EQ(viewer.DisplayedPageSize(), c.size) << c.mode << ' ' << c.squeeze;
        viewer.SetFileName(QString());
    }
    // The lower limit is still 20 from the loop, so squeezing such a run to 30 lines would
    // lengthen it, and the setter refuses the value.
    viewer.SetWhitespaceCompression(true);
    EXPECT_THROW(viewer.SetWhitespaceTo(30), EBadArgument);
}

TEST_F(FaxViewerTest, ADroppedFileIsOpened)
{
    viewer.SetFileName(QString::fromStdString(threePages));
    const std::string other = dir.path("other.apf");
    writeCodedApf(other, textPages(2, 100), true);
    QSignalSpy dropped(&viewer, &TVfFaxViewer::OnDropFile);
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(QString::fromStdString(other)) });
    QDragEnterEvent enter({ 50, 50 }, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter event comes first, as in a real drag, where Qt delivers a drop only to a widget
    // that has accepted the drag.
    QCoreApplication::sendEvent(viewer.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer.viewport(), &drop);
    // Fatal, because the next line reads the first recorded signal and there would be none.
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toString(), QString::fromStdString(other));
    EXPECT_EQ(viewer.FileName(), QString::fromStdString(other));
    EXPECT_EQ(viewer.PageCount(), 2u);
}

// A call that failed before its first page leaves a fax file without pages.
TEST_F(FaxViewerTest, ADroppedFaxWithoutPagesIsRefusedAndThePageStays)
{
    viewer.SetFileName(QString::fromStdString(threePages));
    viewer.GoNextPage();
    const QImage before = viewer.viewport()->grab().toImage();
    const std::string empty = dir.path("empty.apf");
    // An empty page list gives a fax file that exists but has nothing to show, a different case
    // from a missing or foreign file.
    writeCodedApf(empty, {}, true);

    QSignalSpy errors(&viewer, &TVfFaxViewer::OnViewerError);
    QSignalSpy dropped(&viewer, &TVfFaxViewer::OnDropFile);
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(QString::fromStdString(empty)) });
    QDragEnterEvent enter({ 50, 50 }, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer.viewport(), &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer.viewport(), &drop);

    // A drop has no caller to receive a return code, so the refusal is reported through
    // OnViewerError, and OnDropFile must stay silent.
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toInt(), FaxError::NoPages);
    EXPECT_EQ(dropped.count(), 0);
    EXPECT_EQ(viewer.FileName(), QString::fromStdString(threePages));
    EXPECT_EQ(viewer.PageCount(), 3u);
    EXPECT_EQ(viewer.CurrentPage(), 2u);
    viewer.GoNextPage(); // the page set-up of the shown file still works
    EXPECT_EQ(viewer.CurrentPage(), 3u);
    viewer.GoPrevPage();
    // Going to page 3 and back has page 2 shown anew, so an equal picture means that the old fax
    // can still be displayed, not just that the window was left unpainted.
    EXPECT_EQ(viewer.viewport()->grab().toImage(), before);
}

TEST_F(FaxViewerTest, ThePageIsPaintedAtOneToOne)
{
    viewer.SetFileName(QString::fromStdString(threePages));
    viewer.horizontalScrollBar()->setValue(64);
    viewer.verticalScrollBar()->setValue(24);
    // The picture is in device pixels, so it is 320 x 240 only at a device pixel ratio of 1.
    const QImage shown = viewer.viewport()->grab().toImage();
    const MonoBitmap page = unpacked(threePages, 1);
    MonoBitmap black(shown.width(), shown.height());
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            black.setPixel(x, y, qGray(shown.pixel(x, y)) < 128);
    // The window's top left pixel is page pixel (64, 24), so the page must be at least 384 wide
    // and 264 high for the scroll bars to reach that position.
    EXPECT_EQ(black, region(page, QRect(64, 24, 320, 240)));
}

} // namespace
