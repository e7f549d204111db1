#include "coverbuilder.h"

#include "coverelement.h"
#include "faxconverter.h"
#include "faxerrors.h"
#include "monobitmap.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// Templates place their elements relative to a point 98 pixels into the page.
constexpr int PageOffset = 98;
// Coordinates of damaged templates can be anything; far off the page they draw nothing either way.
constexpr qint64 CoordinateLimit = 1'000'000;
constexpr int DefaultFontPoints = 10;

const char ImportanceLine[] = "[  ]Urgent     [  ]For Review     [  ]Please Comment     "
                              "[  ]Please Reply     [  ]Please Recycle";

int pageCoordinate(qint64 value)
{
    return int(std::clamp<qint64>(value + PageOffset, -CoordinateLimit, CoordinateLimit));
}

struct ElementBox
{
    int x1, y1, x2, y2;
};

ElementBox boxOf(const CoverElement &e)
{
    return { pageCoordinate(e.Left), pageCoordinate(e.Top),
             pageCoordinate(qint64(e.Left) + e.Width), pageCoordinate(qint64(e.Top) + e.Height) };
}

QFont elementFont(const CoverElement &e)
{
    const std::size_t nameLength = std::min<std::size_t>(e.FontName.size(), 255);
    QFont font(QString::fromLatin1(e.FontName.data(), qsizetype(nameLength)));
    // A negative size is a pixel height, as on the platform the templates come from.
    qint64 pixels = e.FontSize > 0
            ? (qint64(e.FontSize) * CoverPixelsPerInch + CoverPointsPerInch / 2)
                    / CoverPointsPerInch
            : e.FontSize < 0 ? -qint64(e.FontSize)
                             : (DefaultFontPoints * CoverPixelsPerInch + CoverPointsPerInch / 2)
                    / CoverPointsPerInch;
    // Glyphs taller than the page only cost memory.
    font.setPixelSize(int(std::clamp<qint64>(pixels, 1, CoverPageHeight)));
    font.setBold(e.Bold);
    font.setItalic(e.Italic);
    font.setUnderline(e.Underline);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setKerning(false);
    return font;
}

void prepareText(QPainter &canvas, const QFont &font)
{
    canvas.setFont(font);
    canvas.setPen(QPen(Qt::black));
    // Text has a transparent background; later shapes with an unknown fill keep this.
    canvas.setBrush(Qt::NoBrush);
}

void drawTextAt(QPainter &canvas, const QFont &font, int x, int y, const QString &text)
{
    prepareText(canvas, font);
    canvas.drawText(QPoint(x, y + QFontMetrics(font).ascent()), text);
}

void drawImportanceLine(QPainter &canvas, const CoverElement &e, const TCoverValues &values)
{
    const bool flags[] = { values.Urgent, values.ForReview, values.PleaseComment,
                           values.PleaseReply, values.PleaseRecycle };
    if (std::none_of(std::begin(flags), std::end(flags), [](bool f) { return f; }))
        return;
    const QFont font = elementFont(e);
    const QString line = QString::fromLatin1(ImportanceLine);
    const int x = pageCoordinate(e.Left);
    const int y = pageCoordinate(e.Top);
    drawTextAt(canvas, font, x, y, line);
    // Each "X" goes right after its item's opening bracket, measured on the font drawn.
    const QFontMetrics metrics(font);
    qsizetype bracket = -1;
    for (bool set : flags) {
        bracket = line.indexOf(QLatin1Char('['), bracket + 1);
        if (set)
            drawTextAt(canvas, font, x + metrics.horizontalAdvance(line.left(bracket + 1)), y,
                       QStringLiteral("X"));
    }
}

void drawMessageBlock(QPainter &canvas, const CoverElement &e, const QStringList &messageLines)
{
    const ElementBox box = boxOf(e);
    if (box.x2 <= box.x1 || box.y2 <= box.y1)
        return;
    const QRect rect(QPoint(box.x1, box.y1), QPoint(box.x2 - 1, box.y2 - 1));
    prepareText(canvas, elementFont(e));
    canvas.save();
    canvas.setClipRect(rect);
    canvas.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    messageLines.join(QLatin1Char('\n')));
    canvas.restore();
}

void setShapePen(QPainter &canvas, int penWidth)
{
    QPen pen(Qt::black);
    pen.setWidth(std::clamp(penWidth, 0, CoverPageHeight));
    pen.setJoinStyle(Qt::MiterJoin);
    canvas.setPen(pen);
}

void drawShape(QPainter &canvas, const CoverElement &e)
{
    setShapePen(canvas, e.PenWidth);
    switch (e.Fill) {
    case 0:
        canvas.setBrush(Qt::NoBrush);
        break;
    case 1:
        canvas.setBrush(Qt::white);
        break;
    case 2:
        canvas.setBrush(Qt::black);
        break;
    default: // the fill the previous element left
        break;
    }
    const ElementBox box = boxOf(e);
    // The right and bottom edges belong to the next pixel, as with the platform's rectangles.
    const QRect rect = QRect(QPoint(box.x1, box.y1), QPoint(box.x2 - 1, box.y2 - 1)).normalized();
    switch (e.Shape) {
    case 0:
    case 1:
        canvas.drawRect(rect);
        break;
    case 2:
    case 3: {
        const qreal radius = CoverCornerSize(e.Width, e.Height, e.RoundPercent) / 2.0;
        canvas.drawRoundedRect(rect, radius, radius, Qt::AbsoluteSize);
        break;
    }
    case 4:
    case 5:
        canvas.drawEllipse(rect);
        break;
    default:
        break;
    }
}

void drawLine(QPainter &canvas, const CoverElement &e)
{
    setShapePen(canvas, e.PenWidth);
    const ElementBox b = boxOf(e);
    switch (e.LineDirection) {
    case 0:
        canvas.drawLine(b.x1, b.y1, b.x2, b.y1);
        break;
    case 1:
        canvas.drawLine(b.x1, b.y1, b.x1, b.y2);
        break;
    case 2:
        canvas.drawLine(b.x1, b.y2, b.x2, b.y1);
        break;
    case 3:
        canvas.drawLine(b.x1, b.y1, b.x2, b.y2);
        break;
    default:
        break;
    }
}

void drawElement(QPainter &canvas, const CoverElement &e, const TCoverValues &values,
                 const QStringList &messageLines)
{
    switch (e.Kind) {
    case 0:
    case 1:
        drawTextAt(canvas, elementFont(e), pageCoordinate(e.Left), pageCoordinate(e.Top),
                   QString::fromLatin1(e.Text.data(), qsizetype(e.Text.size())));
        break;
    case 2:
        drawShape(canvas, e);
        break;
    case 3:
        drawLine(canvas, e);
        break;
    case 4:
        drawImportanceLine(canvas, e, values);
        break;
    case 5: {
        // Only the low byte selects the value; other indexes show the element's own text.
        const int index = e.FieldIndex & 0xFF;
        const QString text = index <= 8
                ? values.field(index)
                : QString::fromLatin1(e.Text.data(), qsizetype(e.Text.size()));
        drawTextAt(canvas, elementFont(e), pageCoordinate(e.Left), pageCoordinate(e.Top), text);
        break;
    }
    case 6:
        drawMessageBlock(canvas, e, messageLines);
        break;
    default:
        break;
    }
}

} // namespace

QString TCoverValues::field(int index) const
{
    switch (index) {
    case 0:
        return Date;
    case 1:
        return Time;
    case 2:
        return Regarding;
    case 3:
        return Recipient;
    case 4:
        return RecipientFax;
    case 5:
        return SenderName;
    case 6:
        return SenderCompany;
    case 7:
        return SenderFax;
    case 8:
        return SenderVoice;
    default:
        return QString();
    }
}

int CoverCornerSize(int width, int height, int roundPercent)
{
    const double size = double(std::max(width, height)) * roundPercent * 0.01;
    return int(std::clamp(size, -double(CoordinateLimit), double(CoordinateLimit)));
}

QImage NewCoverPage()
{
    QImage page(CoverPageWidth, CoverPageHeight, QImage::Format_Grayscale8);
    page.fill(255);
    return page;
}

void DrawCoverTemplate(QPainter &canvas, const QString &templateFile, const TCoverValues &values,
                       const QStringList &messageLines)
{
    QFile file(templateFile);
    if (!file.open(QIODevice::ReadOnly))
        return; // a blank cover
    const QByteArray bytes = file.readAll();
    file.close();

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setRenderHint(QPainter::TextAntialiasing, false);
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    CoverTemplateReader reader(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                               std::size_t(bytes.size()));
    while (std::optional<CoverElement> element = reader.next())
        drawElement(canvas, *element, values, messageLines);
    canvas.restore();
}

MonoBitmap CoverPageToMonoBitmap(const QImage &page)
{
    const QImage gray = page.format() == QImage::Format_Grayscale8
            ? page
            : page.convertToFormat(QImage::Format_Grayscale8);
    MonoBitmap bitmap(gray.width(), gray.height());
    const int width = gray.width();
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *in = gray.constScanLine(y);
        std::uint8_t *out = bitmap.scanLine(y);
        // Eight pixels a byte; a pixel under 128 has its top bit clear.
        int x = 0;
        for (; x + 8 <= width; x += 8, in += 8) {
            unsigned byte = 0;
            for (int bit = 0; bit < 8; ++bit)
                byte |= ((~unsigned(in[bit]) & 0x80u) >> bit);
            *out++ = std::uint8_t(byte);
        }
        for (int bit = 0; x < width; ++x, ++bit, ++in)
            if (*in < 128)
                *out |= std::uint8_t(0x80u >> bit);
    }
    return bitmap;
}

QString SaveCoverBitmap(const QString &targetFile, const QImage &page)
{
    if (targetFile.isEmpty())
        throw EBadArgument(FaxError::BadArgument);
    MonoBitmap bitmap = CoverPageToMonoBitmap(page);
    if (!bitmap.isNull())
        bitmap.setPixel(bitmap.width() - 1, bitmap.height() - 1, true);

    TVfFaxConverter converter;
    converter.SetOptions(coYield);
    converter.SetResolution(frHigh);
    converter.SetOutFileName(QFile::encodeName(targetFile).toStdString());
    converter.BitmapToFaxFile(bitmap);
    // The converter gives a name without an extension ".APF".
    return QFileInfo(targetFile).suffix().isEmpty() ? targetFile + QLatin1String(".APF")
                                                    : targetFile;
}

QString MakeCoverFax(const QString &targetFile, const QString &templateFile,
                     const TCoverValues &values, const QStringList &messageLines)
{
    QImage page = NewCoverPage();
    {
        QPainter canvas(&page);
        // A fresh canvas fills with white until an element chooses otherwise.
        canvas.setBrush(Qt::white);
        DrawCoverTemplate(canvas, templateFile, values, messageLines);
    }
    return SaveCoverBitmap(targetFile, page);
}
