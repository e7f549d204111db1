// The viewer's requests: opening files, pages, scale, rotation, selection and copy.
#include "faxviewer.h"

#include "faxerrors.h"
#include "pagerotation.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTimer>

#include <new>

namespace {

// Set while any viewer of the program unpacks a page; page changes wait for nobody and are
// ignored meanwhile.
bool g_busy = false;

// Holds the flag for the length of a scope, so every way out of an unpack clears it, an exception
// included. The flag is not a count, so marks must not nest.
class BusyMark
{
public:
    BusyMark() { g_busy = true; }
    ~BusyMark() { g_busy = false; }
    BusyMark(const BusyMark &) = delete;
    BusyMark &operator=(const BusyMark &) = delete;
};

// Qt keeps override cursors on a stack, so each one set needs its own restore; tying both to one
// object keeps them paired on early returns too.
class ShownBusyCursor
{
public:
    explicit ShownBusyCursor(Qt::CursorShape shape) { QGuiApplication::setOverrideCursor(shape); }
    ~ShownBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    ShownBusyCursor(const ShownBusyCursor &) = delete;
    ShownBusyCursor &operator=(const ShownBusyCursor &) = delete;
};

} // namespace

TVfFaxViewer::TVfFaxViewer(QWidget *parent)
    : QAbstractScrollArea(parent), m_autoScroll(new QTimer(this))
{
    // If there is no memory for the unpacker, the widget still comes up with a null pointer, which
    // is why later uses of the unpacker test it first.
    InitUnpacker(m_viewer.unpacker);
    if (m_viewer.unpacker) {
        // Unpacking lets paints and timers run, but no input: the pages must not change
        // under the unpack.
        m_viewer.unpacker->yield = [] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return 0;
        };
    }
    m_autoScroll->setInterval(50);
    connect(m_autoScroll, &QTimer::timeout, this, &TVfFaxViewer::autoScrollTick);
    SetBorderStyle(bsSingle);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        if (horizontalScrollBar()->value() == 0)
            recomputeRanges();
    });
    connect(verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] {
        if (verticalScrollBar()->value() == 0)
            recomputeRanges();
    });
    resize(100, 50);
    recomputeRanges();
}

TVfFaxViewer::~TVfFaxViewer()
{
    m_autoScroll->stop();
    DoneUnpacker(m_viewer.unpacker);
}

bool TVfFaxViewer::Busy()
{
    return g_busy;
}

// Whatever can be refused early is tested before closeFile(), so a missing file, a directory or a
// bad header leaves the present fax on screen.
int TVfFaxViewer::apwViewSetFile(const QString &fileName)
{
    if (fileName.isEmpty()) {
        closeFile();
        return 0;
    }
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        return FaxError::FileNotFound;
    const std::string name = fileName.toStdString();
    ApfFileHeader header;
    if (const int rc = ReadFaxHeader(name, header))
        return rc;
    // A call that failed before its first page leaves a file without pages: nothing to show,
    // and the file on screen stays.
    if (header.pageCount() == 0)
        return FaxError::NoPages;

    closeFile();
    m_viewer.fileName = name;
    // repaint() draws at once, where update() would wait for the event loop, so the emptied view
    // shows before the unpacking starts.
    viewport()->repaint();
    try {
        m_viewer.pages.resize(header.pageCount());
    } catch (const std::bad_alloc &) {
        return FaxError::OutOfMemory;
    }
    m_viewer.currentPage = 1;
    // The rotation has to be back at 0 before the first unpack, because unpackAndTurn() turns
    // pages by it.
    m_viewer.rotation = 0;
    m_viewer.scale = ViewScale();
    const unsigned last = m_viewer.loadWholeFax ? apwViewGetNumPages() : 1;
    for (unsigned page = 1; page <= last; ++page)
        if (const int rc = unpackAndTurn(page))
            return rc;
    setUpPage();
    return 0;
}

int TVfFaxViewer::apwViewSetFG(const QColor &colour)
{
    m_viewer.foreground = colour;
    viewport()->update();
    return 0;
}

int TVfFaxViewer::apwViewSetBG(const QColor &colour)
{
    m_viewer.background = colour;
    viewport()->update();
    return 0;
}

int TVfFaxViewer::apwViewSetScale(unsigned horizMult, unsigned horizDiv, unsigned vertMult,
                                  unsigned vertDiv)
{
    // A zero becomes 1, and equal factors become 1/1, so 3/3 after 1/1 is no change. Other ratios
    // are not reduced: 2/4 after 1/2 does count as one.
    const auto ratio = [](unsigned &mult, unsigned &div) {
        mult = std::max(mult, 1u);
        div = std::max(div, 1u);
        if (mult == div)
            mult = div = 1;
    };
    ratio(horizMult, horizDiv);
    ratio(vertMult, vertDiv);
    const ViewScale scale{ horizMult, horizDiv, vertMult, vertDiv };
    // This refers to the stored scale itself, so the comparison must come before the assignment
    // below.
    const ViewScale &old = m_viewer.scale;
    const bool changed = old.horizMult != horizMult || old.horizDiv != horizDiv
            || old.vertMult != vertMult || old.vertDiv != vertDiv;
    m_viewer.scale = scale;
    if (hasFile() && changed && !m_viewer.updating)
        setUpPage();
    return 0;
}

int TVfFaxViewer::apwViewSetScroll(unsigned horizStep, unsigned vertStep)
{
    // A step of 0 keeps the present one; the cap of 2^20 keeps the converted value within int.
    if (horizStep)
        m_viewer.horizStep = static_cast<int>(std::min(horizStep, 1u << 20));
    if (vertStep)
        m_viewer.vertStep = static_cast<int>(std::min(vertStep, 1u << 20));
    recomputeRanges();
    return 0;
}

int TVfFaxViewer::apwViewSelectAll()
{
    return apwViewSelect(QRect(0, 0, m_viewer.pageWidth, m_viewer.pageHeight));
}

int TVfFaxViewer::apwViewSelect(const QRect &rect)
{
    if (!hasFile())
        return FaxError::NoImageLoaded;
    // Called once with the old selection and once with the new, so that both areas are redrawn.
    // The rectangle is in displayed pixels and is cut to the page: 200 x 200 at (700, 900) on a
    // page of 800 x 1000 leaves 100 x 100. One wholly outside the page just clears the selection.
    updateDisplayed(Selection());
    m_viewer.selection = rect.normalized() & QRect(0, 0, m_viewer.pageWidth, m_viewer.pageHeight);
    m_viewer.marked = !m_viewer.selection.isEmpty();
    updateDisplayed(Selection());
    return 0;
}

int TVfFaxViewer::apwViewCopy()
{
    if (!hasFile())
        return FaxError::NoImageLoaded;
    const ViewerPage *page = shownPage();
    if (!m_viewer.marked || !page)
        return FaxError::NoBlockMarked;
    MonoBitmap copy;
    try {
        // The selection is in displayed pixels but the stored bitmap is unscaled, so the scale has
        // to go along.
        copy = CopyPageArea(page->bitmap, m_viewer.scale, m_viewer.selection);
    } catch (const std::bad_alloc &) {
        return FaxError::OutOfMemory;
    }
    const QImage image = MonoBitmapToImage(copy);
    if (image.isNull())
        return FaxError::CantMakeBitmap;
    QGuiApplication::clipboard()->setImage(image);
    return 0;
}

int TVfFaxViewer::apwViewSetWhitespace(unsigned from, unsigned to)
{
    // Takes effect with the next unpack; pages already loaded keep the lines they have.
    return m_viewer.unpacker ? SetWhitespace(*m_viewer.unpacker, from, to) : FaxError::OutOfMemory;
}

MonoBitmap TVfFaxViewer::apwViewGetBitmap(unsigned page)
{
    if (page == 0 || page > apwViewGetNumPages())
        return {};
    const ViewerPage &shown = m_viewer.pages[page - 1];
    if (shown.loaded)
        return shown.bitmap;
    // A page not in memory is unpacked for the caller alone, and its slot stays unloaded.
    MonoBitmap bitmap;
    if (const int rc = unpackPage(page, bitmap)) {
        emit OnViewerError(rc);
        return {};
    }
    return bitmap;
}

void TVfFaxViewer::apwViewStartUpdate()
{
    m_viewer.updating = true;
}

void TVfFaxViewer::apwViewEndUpdate()
{
    // The page is set up again even if nothing changed, so ending an update also scrolls to the
    // top left and drops the selection. The flag does not count: the first end closes nested
    // updates.
    m_viewer.updating = false;
    if (hasFile())
        setUpPage();
}

int TVfFaxViewer::apwViewGotoPage(unsigned page)
{
    // A request that arrives during an unpack is dropped and still returns 0.
    if (g_busy)
        return 0;
    // This must precede the assignment, since setUpPage() uses currentPage - 1 as an index. An
    // unpack error in there reaches the caller through OnViewerError, not through the return
    // value.
    if (page == 0 || page > apwViewGetNumPages())
        return FaxError::BadArgument;
    m_viewer.currentPage = page;
    setUpPage();
    return 0;
}

int TVfFaxViewer::apwViewSetRotation(int rotation)
{
    // Keeps the low two bits: 5 becomes 1 and -1 becomes 3.
    rotation &= 3;
    if (!hasFile() || rotation == m_viewer.rotation)
        return 0;
    // Loaded pages already carry the present rotation, so they are turned by the difference: from
    // 3 to 1 is (1 - 3 + 4) % 4 = 2 steps. Pages not loaded get the whole rotation in
    // unpackAndTurn().
    const int turn = (rotation - m_viewer.rotation + 4) % 4;
    try {
        for (ViewerPage &page : m_viewer.pages)
            if (page.loaded)
                page.bitmap = TurnPage(page.bitmap, turn);
    } catch (const std::bad_alloc &) {
        return FaxError::OutOfMemory;
    }
    m_viewer.rotation = rotation;
    setUpPage();
    return 0;
}

int TVfFaxViewer::apwViewSetAutoScale(int flags)
{
    if (!m_viewer.unpacker)
        return FaxError::OutOfMemory;
    // Both bits are cleared first, so flags of 0 turn the adjustment off. The mask keeps a caller
    // from changing ufYield or ufAbort here.
    ClearUnpackFlags(*m_viewer.unpacker, ufDoubleHeight | ufHalfWidth);
    SetUnpackFlags(*m_viewer.unpacker,
                   static_cast<std::uint16_t>(flags & (ufDoubleHeight | ufHalfWidth)));
    return 0;
}

QRect TVfFaxViewer::apwViewGetPageDim() const
{
    // Gives the size of the stored bitmap, with rotation but without the view scale.
    const ViewerPage *page = shownPage();
    if (!page)
        return QRect(0, 0, 0, 0);
    return QRect(0, 0, page->bitmap.width(), page->bitmap.height());
}

int TVfFaxViewer::apwViewSetLoadWholeFax(bool on)
{
    // Switching off frees nothing by itself. While the setting is on, setUpPage() does not unpack,
    // so the missing pages are loaded here.
    m_viewer.loadWholeFax = on;
    if (!on || !hasFile())
        return 0;
    for (unsigned page = 1; page <= apwViewGetNumPages(); ++page) {
        if (m_viewer.pages[page - 1].loaded)
            continue;
        if (const int rc = unpackAndTurn(page)) {
            closeFile();
            return rc;
        }
    }
    return 0;
}

unsigned TVfFaxViewer::apwViewGetPageFlags() const
{
    return m_viewer.unpacker ? m_viewer.unpacker->pageHeader.flags() : 0;
}

// The pointer leads into m_viewer.pages and is valid only until the pages are cleared or resized.
// It is null while the current page is still being unpacked.
const ViewerPage *TVfFaxViewer::shownPage() const
{
    const unsigned page = m_viewer.currentPage;
    if (!hasFile() || page == 0 || page > apwViewGetNumPages() || !m_viewer.pages[page - 1].loaded)
        return nullptr;
    return &m_viewer.pages[page - 1];
}

void TVfFaxViewer::closeFile()
{
    stopMarking();
    m_viewer.fileName.clear();
    m_viewer.pages.clear();
    // 0 means no page. The sizes go to 0 too, before recomputeRanges() runs.
    m_viewer.currentPage = 0;
    m_viewer.marked = false;
    m_viewer.pageWidth = m_viewer.pageHeight = 0;
    if (m_viewer.unpacker)
        m_viewer.unpacker->file.reset(); // lets go of the file at once
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    recomputeRanges();
    viewport()->update();
}

int TVfFaxViewer::unpackPage(unsigned page, MonoBitmap &bitmap)
{
    if (!m_viewer.unpacker)
        return FaxError::OutOfMemory;
    const BusyMark busy;
    const ShownBusyCursor cursor(m_viewer.busyCursor);
    return UnpackPageToBitmap(*m_viewer.unpacker, m_viewer.fileName, page, true, bitmap);
}

// Unpacks a page into its place, turned by the rotation.
int TVfFaxViewer::unpackAndTurn(unsigned page)
{
    MonoBitmap bitmap;
    if (const int rc = unpackPage(page, bitmap))
        return rc;
    try {
        if (m_viewer.rotation != 0)
            bitmap = TurnPage(bitmap, m_viewer.rotation);
    } catch (const std::bad_alloc &) {
        return FaxError::OutOfMemory;
    }
    // The slot is filled only after unpacking and turning have both succeeded, so a failure leaves
    // it as it was.
    ViewerPage &slot = m_viewer.pages[page - 1];
    slot.bitmap = std::move(bitmap);
    slot.loaded = true;
    return 0;
}

// Makes the current page ready to show: unpacks it if needed, works out its displayed size and
// goes back to the top left. With a file open, currentPage must be at least 1.
void TVfFaxViewer::setUpPage()
{
    if (g_busy || !hasFile())
        return;
    // Emptying the slots below assigns to the elements without moving them, so this reference
    // stays good through the unpack. closeFile() ends its life, hence the return right after the
    // error.
    ViewerPage &page = m_viewer.pages[m_viewer.currentPage - 1];
    if (!m_viewer.loadWholeFax && !page.loaded) {
        // Only the page on screen stays in memory.
        for (ViewerPage &other : m_viewer.pages)
            other = ViewerPage();
        if (const int rc = unpackAndTurn(m_viewer.currentPage)) {
            closeFile();
            emit OnViewerError(rc);
            return;
        }
    }
    stopMarking();
    m_viewer.marked = false;
    const MonoBitmap &bitmap = page.bitmap;
    m_viewer.pageWidth = m_viewer.scale.displayedWidth(bitmap.width());
    m_viewer.pageHeight = m_viewer.scale.displayedHeight(bitmap.height());
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    recomputeRanges();
    viewport()->update();
    emit OnPageChange();
}
