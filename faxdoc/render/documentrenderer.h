#pragma once

#include "documentkind.h"
#include "faxreader.h"
#include "monobitmap.h"

#include <QString>

#include <memory>

// Pages of PDF and PostScript documents as fax pages: 1728 pixels wide, 204 pixels per inch
// across and 196 (fine) or 98 (standard) lines per inch down, as long as the page is (A4, Letter
// or whatever size the document gives). Pages wider than the line are scaled down to fit.
//
// PDF pages are drawn by poppler without smoothing, so black text and lines stay solid black;
// greys and colours are dithered (dither.h). PostScript is first turned into PDF by Ghostscript
// (gs, run with -dSAFER).
//
// Errors are exceptions of faxerrors.h: EInOutError when the file cannot be read, EBadDocument
// for a damaged or locked PDF, PostScript that Ghostscript cannot read, or a document without
// pages, EBadGraphicsFormat for a file that is neither PDF nor PostScript.
class DocumentRenderer
{
public:
    virtual ~DocumentRenderer() = default;

    static std::unique_ptr<DocumentRenderer> open(const QString &fileName);

    virtual int pageCount() const = 0;
    // Page index (0-based) as a fax page of `lineWidth` pixels. Several threads may draw pages
    // at once.
    virtual MonoBitmap renderPage(int index, bool fine, int lineWidth = 1728) const = 0;
};

// The kind of document in a file, from its first bytes.
DocumentKind DocumentKindOf(const QString &fileName);

// A converter reader (TVfFaxConverter::ConvertWithReader) over a PDF or PostScript document,
// page after page as the converter asks for them. Each page fills the line the converter writes
// after its left margin; the next pages are drawn on other threads (PagesAhead) while the
// converter codes one. Default extension "PDF".
std::unique_ptr<FaxLineReader> MakeDocumentLineReader();
