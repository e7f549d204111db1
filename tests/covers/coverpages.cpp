/*
 * Draws cover templates into one-page monochrome bitmaps and turns faxes made from them back into
 * bitmaps, so that tests can compare the two pixel by pixel. render writes elements to a template
 * file and passes it to renderFile; decodeOnlyPage goes the other way, from an APF file through
 * g3topbm. asFaxed shifts a drawn page to where the fax has it and has to be applied before
 * comparing it with a decoded page.
 */
#include "coverpages.h"

#include "apf.h"

#include <QFile>
#include <QPainter>

#include <algorithm>
#include <stdexcept>

namespace covertest {

TCoverValues sampleValues()
{
    TCoverValues v;
    v.Date = QStringLiteral("Monday, 4 January 2027");
    v.Time = QStringLiteral("09:30");
    v.Regarding = QStringLiteral("Price list");
    v.Recipient = QStringLiteral("Ada Reyes");
    v.RecipientFax = QStringLiteral("555 0199");
    v.SenderName = QStringLiteral("Tom Berg");
    v.SenderCompany = QStringLiteral("Berg & Sons");
    v.SenderFax = QStringLiteral("555 0100");
    v.SenderVoice = QStringLiteral("555 0101");
    return v;
}

MonoBitmap renderFile(const QString &templateFile, const TCoverValues &values,
                      const QStringList &messageLines)
{
    QImage page = NewCoverPage();
    {
        // The inner scope ends the painter before page is converted: a QPainter has to finish on
        // its QImage before the image is read.
        QPainter canvas(&page);
        canvas.setBrush(Qt::white);
        DrawCoverTemplate(canvas, templateFile, values, messageLines);
    }
    return CoverPageToMonoBitmap(page);
}

MonoBitmap render(faxtest::TempDir &dir, const std::vector<CoverElement> &elements,
                  const TCoverValues &values, const QStringList &messageLines)
{
    const std::string file = dir.path("template.fct");
    faxtest::writeFile(file, WriteCoverElements(elements));
    return renderFile(QString::fromStdString(file), values, messageLines);
}

MonoBitmap decodeOnlyPage(faxtest::TempDir &dir, const std::string &apfFile)
{
    ApfReader reader;
    ApfPageHeader page;
    // The checks run left to right and stop at the first failure, so the header is read after a
    // successful open and the flags after seekPage has filled page in.
    if (reader.open(apfFile) != 0 || reader.header().pageCount() != 1
        || reader.seekPage(1, page) != 0 || page.flags() != (apfLineRecords | apfFine))
        throw std::runtime_error(apfFile + " is not a one-page fine APF file");
    reader.close();
    faxtest::writeFile(dir.path("page.g3"), faxtest::pageCode(apfFile, 1));
    if (faxtest::run("g3topbm -reversebits -stop_error -width=1728 " + dir.path("page.g3") + " > "
                     + dir.path("page.pbm") + " 2>/dev/null")
        != 0)
        throw std::runtime_error("g3topbm cannot decode " + apfFile);
    return faxtest::readPbm(dir.path("page.pbm"));
}

MonoBitmap asFaxed(const MonoBitmap &page)
{
    // Has to equal the left margin the fax was converted with. On a 1728-pixel page x = 1677 lands
    // on the last pixel, 1727, and x = 1678 is dropped.
    constexpr int margin = 50;
    MonoBitmap fax(page.width(), page.height());
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x + margin < page.width(); ++x)
            if (page.pixel(x, y))
                fax.setPixel(x + margin, y, true);
    return fax;
}

bool isBlank(const MonoBitmap &page)
{
    return std::all_of(page.bits().begin(), page.bits().end(), [](std::uint8_t b) { return !b; });
}

int blackPixels(const MonoBitmap &page, int x1, int y1, int x2, int y2)
{
    int count = 0;
    // Clamping to the page lets callers pass a rectangle that sticks out; an empty or inverted one
    // counts 0.
    for (int y = std::max(0, y1); y < std::min(y2, page.height()); ++y)
        for (int x = std::max(0, x1); x < std::min(x2, page.width()); ++x)
            count += page.pixel(x, y);
    return count;
}

CoverElement textElement(int left, int top, const std::string &text, int size)
{
    CoverElement e;
    e.Kind = 0;
    e.Left = left;
    e.Top = top;
    e.Text = text;
    e.FontName = "Arial";
    e.FontSize = size;
    return e;
}

} // namespace covertest
