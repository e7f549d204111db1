// The viewer's properties and page members: each change is passed on as its request.
#include "faxviewer.h"

#include "faxerrors.h"

// Keeps the property values and passes changes on to the matching apwView... requests, whose
// negative codes raiseOnError turns into exceptions where a setter reports them that way. Values
// that are switched off, such as the scale factors without Scaling, are remembered here and sent
// once their switch is turned on. openFile serves both FileName and dropped files, so it returns
// its code and leaves the reporting to the caller.
void TVfFaxViewer::raiseOnError(int code)
{
    CheckFaxResult(code);
}

void TVfFaxViewer::SetBorderStyle(TBorderStyle style)
{
    m_borderStyle = style;
    setFrameStyle(style == bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
}

void TVfFaxViewer::SetFGColor(const QColor &colour)
{
    m_fgColor = colour;
    apwViewSetFG(colour);
}

void TVfFaxViewer::SetBGColor(const QColor &colour)
{
    m_bgColor = colour;
    apwViewSetBG(colour);
}

void TVfFaxViewer::sendScale()
{
    if (m_scaling)
        raiseOnError(apwViewSetScale(m_horizMult, m_horizDiv, m_vertMult, m_vertDiv));
    else
        raiseOnError(apwViewSetScale(1, 1, 1, 1));
}

void TVfFaxViewer::SetScaling(bool on)
{
    m_scaling = on;
    sendScale();
}

void TVfFaxViewer::setFactor(unsigned &factor, unsigned value)
{
    // 0 is ignored and the old factor stays. A multiplier of 1 with a divisor of 2 shows the page
    // at half size in that direction.
    if (value == 0 || value == factor)
        return;
    factor = value;
    if (m_scaling)
        sendScale();
}

void TVfFaxViewer::SetAutoScaleMode(TAutoScaleMode mode)
{
    m_autoScaleMode = mode;
    apwViewSetAutoScale(mode == asDoubleHeight        ? ufDoubleHeight
                                : mode == asHalfWidth ? ufHalfWidth
                                                      : 0);
}

void TVfFaxViewer::sendWhitespace()
{
    if (m_whitespaceCompression)
        raiseOnError(apwViewSetWhitespace(m_whitespaceFrom, m_whitespaceTo));
    else
        raiseOnError(apwViewSetWhitespace(0, 0));
}

void TVfFaxViewer::SetWhitespaceCompression(bool on)
{
    m_whitespaceCompression = on;
    sendWhitespace();
}

void TVfFaxViewer::SetWhitespaceFrom(unsigned lines)
{
    m_whitespaceFrom = lines;
    // While compression is on, each setter sends the pair at once, so the two numbers must be
    // acceptable together after every single change. Setting both before switching compression on
    // avoids sending a half-changed pair.
    if (m_whitespaceCompression)
        sendWhitespace();
}

void TVfFaxViewer::SetWhitespaceTo(unsigned lines)
{
    m_whitespaceTo = lines;
    if (m_whitespaceCompression)
        sendWhitespace();
}

void TVfFaxViewer::SetHorizScroll(unsigned pixels)
{
    m_horizScroll = pixels;
    apwViewSetScroll(m_horizScroll, m_vertScroll);
}

void TVfFaxViewer::SetVertScroll(unsigned pixels)
{
    m_vertScroll = pixels;
    apwViewSetScroll(m_horizScroll, m_vertScroll);
}

void TVfFaxViewer::SetLoadWholeFax(bool on)
{
    // Switching it on unpacks every page; a page that fails closes the file, which the user
    // must hear about.
    if (const int rc = apwViewSetLoadWholeFax(on))
        emit OnViewerError(rc);
}

void TVfFaxViewer::SetFileName(const QString &fileName)
{
    if (fileName != m_fileName)
        raiseOnError(openFile(fileName));
}

// Opening resets the rotation and the scale, and so do the properties.
int TVfFaxViewer::openFile(const QString &fileName)
{
    const int rc = apwViewSetFile(fileName);
    // A file refused before anything was cleared leaves the shown one as it was.
    if (rc != 0 && hasFile())
        return rc;
    // Reached on success and on a failure that left no file. Scaling keeps its setting: with all
    // four factors at 1, both branches of sendScale mean 1:1.
    m_fileName = fileName;
    m_pageRotation = 0;
    m_horizMult = m_horizDiv = m_vertMult = m_vertDiv = 1;
    return rc;
}

void TVfFaxViewer::SetCurrentPage(unsigned page)
{
    if (page == CurrentPage() || m_fileName.isEmpty())
        return;
    if (page == 0 || page > PageCount())
        RaiseFaxError(FaxError::BadArgument);
    // The request returns 0 without changing the page while a viewer is unpacking, so a normal
    // return does not prove that the page changed.
    raiseOnError(apwViewGotoPage(page));
}

void TVfFaxViewer::SetPageRotation(int rotation)
{
    if (rotation == m_pageRotation)
        return;
    // Comes before the value is stored, so PageRotation keeps the old turn when the request fails.
    raiseOnError(apwViewSetRotation(rotation));
    m_pageRotation = rotation;
}

void TVfFaxViewer::GoFirstPage()
{
    if (!m_fileName.isEmpty())
        SetCurrentPage(1);
}

void TVfFaxViewer::GoLastPage()
{
    if (!m_fileName.isEmpty())
        SetCurrentPage(PageCount());
}

void TVfFaxViewer::GoNextPage()
{
    // Makes the last page a quiet stop, where SetCurrentPage would raise BadArgument for the page
    // after it.
    if (!m_fileName.isEmpty() && CurrentPage() < PageCount())
        SetCurrentPage(CurrentPage() + 1);
}

void TVfFaxViewer::GoPrevPage()
{
    if (!m_fileName.isEmpty() && CurrentPage() > 1)
        SetCurrentPage(CurrentPage() - 1);
}
