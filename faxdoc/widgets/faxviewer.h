#pragma once

#include "faxunpacker.h"
#include "monobitmap.h"
#include "pagerender.h"
#include "unpacker.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class QTimer;

// One page of the open file: its bitmap once unpacked (and turned by the rotation).
struct ViewerPage
{
    bool loaded = false;
    MonoBitmap bitmap;
};

// What a viewer shows: the pages, the scale, the rotation and the selection. The scroll
// positions and their maxima are the scroll bars' values and ranges.
struct TViewer
{
    std::unique_ptr<UnpackerState> unpacker;
    std::vector<ViewerPage> pages;
    std::string fileName; // empty: no file
    unsigned currentPage = 0; // 1-based; 0 without a file
    bool loadWholeFax = false; // keep every page unpacked, not only the one on screen
    Qt::CursorShape busyCursor = Qt::ArrowCursor;
    QColor foreground = Qt::black;
    QColor background = Qt::white;
    ViewScale scale;
    int pageWidth = 0, pageHeight = 0; // the current page as displayed (scaled)
    int horizStep = 8, vertStep = 8;
    int rotation = 0; // quarter turns clockwise
    bool updating = false; // scale changes do not set the page up
    bool marked = false; // a selection exists
    bool marking = false; // the left button is down and the selection follows the mouse
    QRect selection; // displayed-page coordinates
    QPoint anchor; // the corner of the selection that stays while marking
    QPoint mouse; // the last mouse position while marking (viewport coordinates)
    bool resizing = false;
};

// The fax viewer: shows the pages of an APF file one at a time, scrollable, scaled by integer
// ratios, turned in quarter turns, with a rubber-band selection that copies to the clipboard as
// an image, and takes files dropped on it.
//
// The apwView... methods are the viewer's requests; they return 0 or a negative code of
// faxerrors.h and never throw. The properties and page members above them behave as a
// component's: their setters raise negative codes as the exceptions of faxerrors.h where said.
class TVfFaxViewer : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum TBorderStyle { bsNone, bsSingle };

    explicit TVfFaxViewer(QWidget *parent = nullptr);
    ~TVfFaxViewer() override;

    // Requests ------------------------------------------------------------------------------

    // Opens a file and shows page 1 at 1:1 without rotation; an empty name closes the file.
    // -2 for a missing file or a folder, -8001 for a file that is no APF file (the shown file
    // stays), else the first unpacking error.
    int apwViewSetFile(const QString &fileName);
    int apwViewSetFG(const QColor &colour);
    int apwViewSetBG(const QColor &colour);
    // A pair of equal values is 1:1; 0 counts as 1.
    int apwViewSetScale(unsigned horizMult, unsigned horizDiv, unsigned vertMult, unsigned vertDiv);
    // Scroll steps in pixels; 0 keeps a step.
    int apwViewSetScroll(unsigned horizStep, unsigned vertStep);
    int apwViewSelectAll(); // -8050 without a file
    int apwViewSelect(const QRect &rect); // clipped to the page; -8050 without a file
    int apwViewCopy(); // -8050 without a file, -8051 without a selection
    int apwViewSetWhitespace(unsigned from, unsigned to); // -1002 for a bad pair
    // Page `page`: the shown bitmap when it is unpacked, else unpacked on the spot. An empty
    // bitmap for page 0, a page beyond the count, or a failure (then OnViewerError).
    MonoBitmap apwViewGetBitmap(unsigned page);
    unsigned apwViewGetNumPages() const { return static_cast<unsigned>(m_viewer.pages.size()); }
    void apwViewStartUpdate();
    void apwViewEndUpdate();
    // -1002 for 0 or a page beyond the count; ignored (0) while any viewer unpacks a page.
    int apwViewGotoPage(unsigned page);
    unsigned apwViewGetCurPage() const { return m_viewer.currentPage; }
    int apwViewSetRotation(int rotation); // 0..3 quarter turns clockwise; -8 out of memory
    // Standard-resolution pages: 0 as they are, 2 double height, 4 half width.
    int apwViewSetAutoScale(int flags);
    // 0, 0, width - 1, height - 1 of the current page's bitmap (not scaled); empty without a file.
    QRect apwViewGetPageDim() const;
    int apwViewSetLoadWholeFax(bool on);
    void apwViewSetBusyCursor(Qt::CursorShape cursor) { m_viewer.busyCursor = cursor; }
    // The page flags of the page header read last.
    unsigned apwViewGetPageFlags() const;

    // Properties ----------------------------------------------------------------------------

    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);
    QColor FGColor() const { return m_fgColor; }
    void SetFGColor(const QColor &colour);
    QColor BGColor() const { return m_bgColor; }
    void SetBGColor(const QColor &colour);
    bool Scaling() const { return m_scaling; }
    void SetScaling(bool on);
    unsigned HorizMult() const { return m_horizMult; }
    void SetHorizMult(unsigned value) { setFactor(m_horizMult, value); }
    unsigned HorizDiv() const { return m_horizDiv; }
    void SetHorizDiv(unsigned value) { setFactor(m_horizDiv, value); }
    unsigned VertMult() const { return m_vertMult; }
    void SetVertMult(unsigned value) { setFactor(m_vertMult, value); }
    unsigned VertDiv() const { return m_vertDiv; }
    void SetVertDiv(unsigned value) { setFactor(m_vertDiv, value); }
    TAutoScaleMode AutoScaleMode() const { return m_autoScaleMode; }
    void SetAutoScaleMode(TAutoScaleMode mode);
    bool WhitespaceCompression() const { return m_whitespaceCompression; }
    void SetWhitespaceCompression(bool on);
    unsigned WhitespaceFrom() const { return m_whitespaceFrom; }
    void SetWhitespaceFrom(unsigned lines);
    unsigned WhitespaceTo() const { return m_whitespaceTo; }
    void SetWhitespaceTo(unsigned lines);
    unsigned HorizScroll() const { return m_horizScroll; }
    void SetHorizScroll(unsigned pixels);
    unsigned VertScroll() const { return m_vertScroll; }
    void SetVertScroll(unsigned pixels);
    // Kept for forms that set it; the viewer always accepts dropped files.
    bool AcceptDragged() const { return m_acceptDragged; }
    void SetAcceptDragged(bool on) { m_acceptDragged = on; }
    bool LoadWholeFax() const { return m_viewer.loadWholeFax; }
    void SetLoadWholeFax(bool on);
    Qt::CursorShape BusyCursor() const { return m_viewer.busyCursor; }
    void SetBusyCursor(Qt::CursorShape cursor) { apwViewSetBusyCursor(cursor); }
    QString FileName() const { return m_fileName; }
    // Opens the file (an unchanged name is ignored) and resets the rotation and the four
    // factors to 0 and 1, as opening does.
    void SetFileName(const QString &fileName);

    // Pages ---------------------------------------------------------------------------------

    unsigned PageCount() const { return apwViewGetNumPages(); }
    unsigned CurrentPage() const { return apwViewGetCurPage(); }
    void SetCurrentPage(unsigned page);
    int PageWidth() const { return apwViewGetPageDim().right() + 1; }
    int PageRotation() const { return m_pageRotation; }
    void SetPageRotation(int rotation);
    void StartUpdate() { apwViewStartUpdate(); }
    void EndUpdate() { apwViewEndUpdate(); }
    void GoFirstPage();
    void GoLastPage();
    void GoNextPage();
    void GoPrevPage();

    // What is shown -------------------------------------------------------------------------

    QSize DisplayedPageSize() const { return { m_viewer.pageWidth, m_viewer.pageHeight }; }
    QPoint ScrollPosition() const;
    // The selection in displayed-page coordinates; empty when there is none.
    QRect Selection() const { return m_viewer.marked ? m_viewer.selection : QRect(); }
    bool IsMarking() const { return m_viewer.marking; }
    // True while a viewer of this program unpacks a page: page changes are then ignored.
    static bool Busy();

signals:
    void OnPageChange();
    void OnViewerError(int errorCode);
    // After a dropped file was opened; with the file's name (the FileName property).
    void OnDropFile(const QString &fileName);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setFactor(unsigned &factor, unsigned value);
    void sendScale();
    void sendWhitespace();
    void raiseOnError(int code);
    int openFile(const QString &fileName);

    bool hasFile() const { return !m_viewer.fileName.empty() && !m_viewer.pages.empty(); }
    const ViewerPage *shownPage() const;
    void closeFile();
    int unpackPage(unsigned page, MonoBitmap &bitmap);
    int unpackAndTurn(unsigned page);
    void setUpPage();
    void recomputeRanges();
    void scrollBy(Qt::Orientation orientation, int pixels);
    void scrollHome(Qt::Orientation orientation);
    void scrollEnd(Qt::Orientation orientation);
    void goPage(int delta);
    void goFirstOrHome();
    void goLastOrHome();
    void extendSelection(QPoint viewportPoint);
    void autoScrollTick();
    void stopMarking();
    void updateDisplayed(const QRect &displayed);

    TViewer m_viewer;
    QTimer *m_autoScroll;

    TBorderStyle m_borderStyle = bsSingle;
    QColor m_fgColor = Qt::black;
    QColor m_bgColor = Qt::white;
    bool m_scaling = false;
    unsigned m_horizMult = 1, m_horizDiv = 1, m_vertMult = 1, m_vertDiv = 1;
    TAutoScaleMode m_autoScaleMode = asDoubleHeight;
    bool m_whitespaceCompression = false;
    unsigned m_whitespaceFrom = 0, m_whitespaceTo = 0;
    unsigned m_horizScroll = 8, m_vertScroll = 8;
    bool m_acceptDragged = true;
    QString m_fileName;
    int m_pageRotation = 0;
};
