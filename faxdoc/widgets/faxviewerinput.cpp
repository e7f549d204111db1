// The viewer on screen: painting, scrolling, keys, the mouse selection and dropped files.
#include "faxviewer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

namespace {

// Page Up/Down and the scroll bars' page steps move this many steps.
constexpr int kJumpSteps = 10;
// The mouse this far outside the window doubles the auto-scroll step.
constexpr int kFarOutside = 20;

} // namespace

// Turns window events into changes of the scroll bars, the current page and the selection, and
// paints what m_viewer then describes. The scroll bars hold the position itself: adding
// ScrollPosition() to a viewport point gives displayed-page coordinates, and subtracting it leads
// back. Keys and auto-scrolling move the bars through scrollBy, and Qt answers with
// scrollContentsBy, which shifts the pixels and leaves the uncovered strip to paintEvent. A
// selection starts in mousePressEvent, grows in extendSelection and ends in mouseReleaseEvent; its
// anchor and rectangle are kept in page coordinates, so they hold still while the window scrolls.
QPoint TVfFaxViewer::ScrollPosition() const
{
    return { horizontalScrollBar()->value(), verticalScrollBar()->value() };
}

void TVfFaxViewer::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const ViewerPage *page = shownPage();
    const QPoint position = ScrollPosition();
    // Exposed rectangles are rendered one by one, so a small scroll or a growing selection does
    // not cost a whole window of scaling.
    for (const QRect &rect : event->region()) {
        if (!page) {
            painter.fillRect(rect, m_viewer.background);
            continue;
        }
        // A rectangle at the window's top with the vertical bar at 200 asks for the page from row
        // 200. The area may reach past the page; RenderPageArea leaves that part in the background
        // colour.
        const QRect area = rect.translated(position);
        painter.drawImage(rect.topLeft(),
                          RenderPageArea(page->bitmap, m_viewer.scale, area, Selection(),
                                         m_viewer.foreground.rgb(), m_viewer.background.rgb()));
    }
}

void TVfFaxViewer::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_viewer.resizing) {
        // Showing or hiding a scroll bar resizes the window again: do that once this is done.
        QMetaObject::invokeMethod(this, &TVfFaxViewer::recomputeRanges, Qt::QueuedConnection);
        return;
    }
    recomputeRanges();
}

// For each direction: the page's displayed size beyond the window, or where the window stands
// when the page fits (so that nothing jumps while the user is scrolled away).
void TVfFaxViewer::recomputeRanges()
{
    // Changing a range can show or hide a bar, which resizes the viewport and enters resizeEvent
    // from within this method. The flag makes resizeEvent queue another run, which measures the
    // window anew, instead of nesting one.
    m_viewer.resizing = true;
    const QSize client = viewport()->size();
    const auto range = [](QScrollBar *bar, int displayed, int clientSize, int step) {
        // A page 2000 high in a window of 600 gives 1400. A page 500 high in the same window,
        // scrolled to 40, gives 40, so setRange does not pull the position back.
        const int maximum = displayed > clientSize ? displayed - clientSize : bar->value();
        bar->setRange(0, maximum);
        bar->setSingleStep(step);
        bar->setPageStep(step * kJumpSteps);
    };
    range(horizontalScrollBar(), m_viewer.pageWidth, client.width(), m_viewer.horizStep);
    range(verticalScrollBar(), m_viewer.pageHeight, client.height(), m_viewer.vertStep);
    m_viewer.resizing = false;
}

void TVfFaxViewer::scrollContentsBy(int dx, int dy)
{
    const QSize client = viewport()->size();
    // Shifting helps only while old pixels stay in view; after a longer jump nothing on screen can
    // be reused.
    if (std::abs(dx) > client.width() + 1 || std::abs(dy) > client.height() + 1)
        viewport()->update();
    else
        viewport()->scroll(dx, dy);
}

void TVfFaxViewer::scrollBy(Qt::Orientation orientation, int pixels)
{
    QScrollBar *bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    const int position = bar->value();
    // With the bar at 30, a request of -80 becomes -30. At an end nothing is left to move, and the
    // call returns without touching the ranges.
    pixels = std::clamp(pixels, -position, bar->maximum() - position);
    if (pixels == 0)
        return;
    bar->setValue(position + pixels);
    // Back at 0, a page that fits no longer needs the range kept for its old position, so it drops
    // to 0. This waits while the slider is held, as the bar would change under the user's hand.
    if (pixels < 0 && bar->value() == 0 && !bar->isSliderDown())
        recomputeRanges();
}

void TVfFaxViewer::scrollHome(Qt::Orientation orientation)
{
    QScrollBar *bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    scrollBy(orientation, -bar->value());
}

void TVfFaxViewer::scrollEnd(Qt::Orientation orientation)
{
    QScrollBar *bar = orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar();
    const int displayed = orientation == Qt::Horizontal ? m_viewer.pageWidth : m_viewer.pageHeight;
    const int client = orientation == Qt::Horizontal ? viewport()->width() : viewport()->height();
    // When the page fits, the bar's maximum is just a position the window once stood at, not an
    // end of the page, so the window goes back to 0.
    if (displayed <= client)
        scrollHome(orientation);
    else
        scrollBy(orientation, bar->maximum() - bar->value());
}

void TVfFaxViewer::goPage(int delta)
{
    const unsigned page = m_viewer.currentPage;
    if (!hasFile() || (delta < 0 && page <= 1) || (delta > 0 && page >= apwViewGetNumPages()))
        return;
    // For -1 the cast wraps to the largest unsigned value and the sum wraps back: page 3 gives 2.
    // The checks above keep the result between 1 and the page count.
    apwViewGotoPage(page + static_cast<unsigned>(delta));
}

void TVfFaxViewer::goFirstOrHome()
{
    if (!hasFile())
        return;
    if (m_viewer.currentPage == 1) {
        scrollHome(Qt::Horizontal);
        scrollHome(Qt::Vertical);
    } else {
        apwViewGotoPage(1);
    }
}

void TVfFaxViewer::goLastOrHome()
{
    if (!hasFile())
        return;
    // On the last page this goes to the top left corner, not to the page's end.
    if (m_viewer.currentPage == apwViewGetNumPages()) {
        scrollHome(Qt::Horizontal);
        scrollHome(Qt::Vertical);
    } else {
        apwViewGotoPage(apwViewGetNumPages());
    }
}

void TVfFaxViewer::keyPressEvent(QKeyEvent *event)
{
    // Keys are swallowed during a drag, so that none of them changes the page under a selection
    // still being made.
    if (m_viewer.marking)
        return;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Ctrl makes an arrow key move ten steps, 80 pixels with the default step of 8. For the other
    // four keys it picks a different action.
    const int steps = ctrl ? kJumpSteps : 1;
    switch (event->key()) {
    case Qt::Key_PageUp:
        ctrl ? scrollHome(Qt::Vertical) : goPage(-1);
        break;
    case Qt::Key_PageDown:
        ctrl ? scrollEnd(Qt::Vertical) : goPage(1);
        break;
    case Qt::Key_Home:
        ctrl ? goFirstOrHome() : scrollHome(Qt::Horizontal);
        break;
    case Qt::Key_End:
        ctrl ? goLastOrHome() : scrollEnd(Qt::Horizontal);
        break;
    case Qt::Key_Up:
        scrollBy(Qt::Vertical, -steps * m_viewer.vertStep);
        break;
    case Qt::Key_Down:
        scrollBy(Qt::Vertical, steps * m_viewer.vertStep);
        break;
    case Qt::Key_Left:
        scrollBy(Qt::Horizontal, -steps * m_viewer.horizStep);
        break;
    case Qt::Key_Right:
        scrollBy(Qt::Horizontal, steps * m_viewer.horizStep);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Repaints a rectangle given in displayed-page coordinates.
void TVfFaxViewer::updateDisplayed(const QRect &displayed)
{
    if (!displayed.isEmpty())
        viewport()->update(displayed.translated(-ScrollPosition()));
}

void TVfFaxViewer::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !hasFile() || m_viewer.marking) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Asks for the old selection's repaint while Selection() still returns it; the painting itself
    // comes later, with the new selection in place.
    updateDisplayed(Selection());
    m_viewer.marking = true;
    m_viewer.mouse = event->position().toPoint();
    m_viewer.anchor = m_viewer.mouse + ScrollPosition();
    // Two equal corners make a rectangle of one pixel. A press beside the page leaves it empty and
    // unmarked, yet marking stays on, so dragging onto the page still selects.
    m_viewer.selection = QRect(m_viewer.anchor, m_viewer.anchor)
            & QRect(0, 0, m_viewer.pageWidth, m_viewer.pageHeight);
    m_viewer.marked = !m_viewer.selection.isEmpty();
    updateDisplayed(Selection());
}

void TVfFaxViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_viewer.marking) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_viewer.mouse = event->position().toPoint();
    if (viewport()->rect().contains(m_viewer.mouse)) {
        m_autoScroll->stop();
        extendSelection(m_viewer.mouse);
    } else if (!m_autoScroll->isActive()) {
        // The first step comes at once, not after the timer's interval. While the timer runs,
        // further moves outside only refresh the stored mouse position.
        autoScrollTick();
        m_autoScroll->start();
    }
}

void TVfFaxViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_viewer.marking) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    stopMarking();
    // One pixel is what a plain click leaves, so it is dropped. Its rectangle is passed on
    // directly, since Selection() is empty once marked is false.
    if (m_viewer.marked && m_viewer.selection.size() == QSize(1, 1)) {
        m_viewer.marked = false;
        updateDisplayed(m_viewer.selection);
    }
}

void TVfFaxViewer::stopMarking()
{
    m_viewer.marking = false;
    m_autoScroll->stop();
}

// The selection spans the anchor and the point, clipped to the displayed page.
void TVfFaxViewer::extendSelection(QPoint viewportPoint)
{
    const QRect old = Selection();
    const QPoint point = viewportPoint + ScrollPosition();
    m_viewer.selection = QRect(m_viewer.anchor, point).normalized()
            & QRect(0, 0, m_viewer.pageWidth, m_viewer.pageHeight);
    m_viewer.marked = !m_viewer.selection.isEmpty();
    // The union covers what was given up as well as what was gained, so a shrinking selection
    // leaves no inverted pixels behind.
    updateDisplayed(old | Selection());
}

// While the mouse is outside the window with the button down: scroll towards it by a step (two
// when it is far out) and extend the selection to the window's edge.
void TVfFaxViewer::autoScrollTick()
{
    if (!m_viewer.marking) {
        m_autoScroll->stop();
        return;
    }
    const QPoint mouse = m_viewer.mouse;
    const QRect client = viewport()->rect();
    // In a window 600 high the bottom row is 599: a mouse at 610 is 11 outside and scrolls one
    // step, at 630 it is 31 outside and scrolls two.
    const auto steps = [](int distance) { return distance > kFarOutside ? 2 : 1; };
    if (mouse.x() < client.left())
        scrollBy(Qt::Horizontal, -steps(client.left() - mouse.x()) * m_viewer.horizStep);
    else if (mouse.x() > client.right())
        scrollBy(Qt::Horizontal, steps(mouse.x() - client.right()) * m_viewer.horizStep);
    if (mouse.y() < client.top())
        scrollBy(Qt::Vertical, -steps(client.top() - mouse.y()) * m_viewer.vertStep);
    else if (mouse.y() > client.bottom())
        scrollBy(Qt::Vertical, steps(mouse.y() - client.bottom()) * m_viewer.vertStep);
    // Runs after the scrolling, so the edge point is converted with the new position and the
    // selection takes in the strip just revealed.
    extendSelection(QPoint(std::clamp(mouse.x(), client.left(), client.right()),
                           std::clamp(mouse.y(), client.top(), client.bottom())));
}

void TVfFaxViewer::dragEnterEvent(QDragEnterEvent *event)
{
    // Any URL is accepted here; whether the first one is a local file is checked in dropEvent.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TVfFaxViewer::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TVfFaxViewer::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return;
    event->acceptProposedAction();
    // Unlike SetFileName, openFile opens a file again under an unchanged name and returns its
    // error code, which goes out as a signal instead of being raised inside an event handler.
    // Further dropped URLs are ignored.
    const QString fileName = urls.first().toLocalFile();
    // The dropped file becomes the viewer's file, as if FileName had been set.
    if (const int rc = openFile(fileName)) {
        emit OnViewerError(rc);
        return;
    }
    emit OnDropFile(m_fileName);
}
