#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

class QPainter;

// The values printed on one cover: nine strings, then five flags. Template field elements pick a
// string by its index (0 Date ... 8 SenderVoice).
struct TCoverValues
{
    QString Date, Time, Regarding, Recipient, RecipientFax, SenderName, SenderCompany, SenderFax,
            SenderVoice;
    bool Urgent = false, ForReview = false, PleaseComment = false, PleaseReply = false,
         PleaseRecycle = false;

    // The string of index 0 to 8; an empty string for any other index.
    QString field(int index) const;
};

// A new blank cover page: 1728 x 2156 pixels, white.
QImage NewCoverPage();

// Draws every element of the template file on the canvas. A missing file draws nothing; a damaged
// one draws the elements before the damage.
void DrawCoverTemplate(QPainter &canvas, const QString &templateFile, const TCoverValues &values,
                       const QStringList &messageLines);

// Writes the page as a one-page high-resolution APF file and returns targetFile, which must not
// be empty. Choosing the next free cover name (NextSendFileName("COV")) is the caller's job, so
// that this layer needs none of the program's folders. Conversion errors are thrown (EFaxError).
QString SaveCoverBitmap(const QString &targetFile, const QImage &page);

// NewCoverPage, DrawCoverTemplate and SaveCoverBitmap in one: returns targetFile.
QString MakeCoverFax(const QString &targetFile, const QString &templateFile,
                     const TCoverValues &values, const QStringList &messageLines);
