/*
 * Turns a cover page, held as an image, into a one-page fax file. MakeCoverFax makes the page,
 * opens a painter on it and passes the page to SaveCoverBitmap, which reduces it to one bit per
 * pixel and sends it through a TVfFaxConverter.
 */
#include "coverbuilder.h"

#include "faxdoc/faxconverter.h"

#include <QFile>
#include <QPainter>

// A first cut: the page is written blank. Drawing the template elements comes next.

QString TCoverValues::field(int index) const
{
    // The order of these pointers is the index; the bound 9 below must grow with the list.
    const QString *fields[] = { &Date,       &Time,          &Regarding, &Recipient,  &RecipientFax,
                                &SenderName, &SenderCompany, &SenderFax, &SenderVoice };
    return index >= 0 && index < 9 ? *fields[index] : QString();
}

QImage NewCoverPage()
{
    QImage page(1728, 2156, QImage::Format_Grayscale8);
    page.fill(255);
    return page;
}

void DrawCoverTemplate(QPainter &, const QString &, const TCoverValues &, const QStringList &) { }

QString SaveCoverBitmap(const QString &targetFile, const QImage &page)
{
    // One byte per pixel is what the row[x] test below relies on, whatever format the caller
    // passes.
    const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
    MonoBitmap bitmap(gray.width(), gray.height());
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *row = gray.constScanLine(y);
        // A gray of 127 turns black, 128 stays white.
        for (int x = 0; x < gray.width(); ++x)
            if (row[x] < 128)
                bitmap.setPixel(x, y, true);
    }
    // Set whatever the image holds, so even an all-white page has one black pixel.
    bitmap.setPixel(bitmap.width() - 1, bitmap.height() - 1, true);
    TVfFaxConverter converter;
    converter.SetOptions(coYield);
    converter.SetResolution(frHigh);
    converter.SetOutFileName(QFile::encodeName(targetFile).toStdString());
    converter.BitmapToFaxFile(bitmap);
    return targetFile;
}

QString MakeCoverFax(const QString &targetFile, const QString &templateFile,
                     const TCoverValues &values, const QStringList &messageLines)
{
    QImage page = NewCoverPage();
    {
        // The inner scope ends the painter before the page is read.
        QPainter canvas(&page);
        DrawCoverTemplate(canvas, templateFile, values, messageLines);
    }
    return SaveCoverBitmap(targetFile, page);
}
