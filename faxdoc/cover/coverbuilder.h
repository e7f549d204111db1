#pragma once

#include "monobitmap.h"

#include <QImage>
#include <QString>
#include <QStringList>

class QPainter;

// The cover sheet builder: draws a cover template (.FCT) with the values the user typed onto a
// fax page and writes the page as a one-page APF file.
//
// Choosing the next free cover file name (NextSendFileName("COV") in common/folders.h) is the
// caller's job: the documents layer does not know the program's folders, so every target file
// given here is a full path.

// The values printed on one cover: nine strings, then five flags. field() gives the strings by
// the index that template data fields use (0 Date ... 8 SenderVoice).
struct TCoverValues
{
    QString Date, Time, Regarding, Recipient, RecipientFax, SenderName, SenderCompany, SenderFax,
            SenderVoice;
    bool Urgent = false, ForReview = false, PleaseComment = false, PleaseReply = false,
         PleaseRecycle = false;

    // The string of index 0 to 8; an empty string for any other index.
    QString field(int index) const;
};

// Page geometry of a cover: a fine-resolution fax page.
constexpr int CoverPageWidth = 1728;
constexpr int CoverPageHeight = 2156;
// Font sizes in points become pixels as on paper at the page's own 200 dots per inch, whatever
// the machine's screen is, so a template gives the same page everywhere.
constexpr int CoverPointsPerInch = 72;
constexpr int CoverPixelsPerInch = 200;

QImage NewCoverPage(); // 1728 x 2156, white

// Draws every element of the template on the canvas. A missing template draws nothing; a damaged
// or cut one draws the elements before the damage. Text and shapes are drawn without
// antialiasing; a shape whose fill the template leaves open uses the canvas's current brush until
// an element sets one.
void DrawCoverTemplate(QPainter &canvas, const QString &templateFile, const TCoverValues &values,
                       const QStringList &messageLines);

// Converts a page into a one-page fine-resolution APF file and returns the file written:
// targetFile, with ".APF" added when it has no extension. targetFile must not be empty
// (EBadArgument); converter errors pass on as EFaxError exceptions. The converter puts its
// 50-pixel left margin in front of every line, so the page's rightmost 50 columns fall off.
QString SaveCoverBitmap(const QString &targetFile, const QImage &page);

// NewCoverPage, DrawCoverTemplate, SaveCoverBitmap: the cover as an APF file. Overwrites
// targetFile; returns it.
QString MakeCoverFax(const QString &targetFile, const QString &templateFile,
                     const TCoverValues &values, const QStringList &messageLines);

// A page as the fax core's 1-bit raster (1 = black): every pixel darker than middle grey is
// black.
MonoBitmap CoverPageToMonoBitmap(const QImage &page);

// Width and height of the corner ellipse of a rounded rectangle.
int CoverCornerSize(int width, int height, int roundPercent);
