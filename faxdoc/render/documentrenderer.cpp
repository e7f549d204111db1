#include "documentrenderer.h"

#include "dither.h"
#include "faxerrors.h"
#include "imagelinereader.h"
#include "pagesahead.h"

#include <poppler-qt6.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr double FaxDotsPerInch = 204;
constexpr double PointsPerInch = 72;
// Longest Ghostscript may take to turn a PostScript document into PDF.
constexpr int GhostscriptTimeoutMs = 5 * 60 * 1000;

void openForReading(QFile &file)
{
    if (!QFileInfo::exists(file.fileName()))
        throw EInOutError(FaxError::FileNotFound);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(FaxError::AccessDenied);
}

DocumentSniff sniff(QFile &file)
{
    const QByteArray head = file.read(kDocumentSniffBytes);
    return SniffDocument(
            { reinterpret_cast<const std::uint8_t *>(head.constData()), std::size_t(head.size()) },
            std::uint64_t(file.size()));
}

// Copies the document's own part of a wrapped file (PJL, DOS EPS) into the work folder.
QString unwrap(QFile &file, const DocumentSniff &found, const QTemporaryDir &work, const char *name)
{
    if (found.offset == 0 && found.length == std::uint64_t(file.size()))
        return file.fileName();
    const QString path = work.filePath(QLatin1String(name));
    QFile out(path);
    if (!work.isValid() || !out.open(QIODevice::WriteOnly) || !file.seek(qint64(found.offset)))
        throw EInOutError(FaxError::DiskWrite);
    std::uint64_t left = found.length;
    while (left > 0) {
        const QByteArray block = file.read(qint64(std::min<std::uint64_t>(left, 1 << 16)));
        if (block.isEmpty())
            throw EInOutError(FaxError::ReadPastEnd);
        if (out.write(block) != block.size())
            throw EInOutError(FaxError::DiskWrite);
        left -= std::uint64_t(block.size());
    }
    return path;
}

// PostScript to PDF through Ghostscript, in the work folder.
QString postScriptToPdf(const QString &postScript, const QTemporaryDir &work)
{
    const QString pdf = work.filePath(QStringLiteral("document.pdf"));
    QProcess gs;
    gs.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gs.setStandardOutputFile(QProcess::nullDevice());
    gs.start(QStringLiteral("gs"),
             { QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
               QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
               QStringLiteral("-sOutputFile=") + pdf, QStringLiteral("--"), postScript });
    if (!gs.waitForFinished(GhostscriptTimeoutMs)) {
        gs.kill();
        gs.waitForFinished();
        throw EBadDocument(FaxError::PostScriptFailed);
    }
    if (gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0 || !QFileInfo::exists(pdf))
        throw EBadDocument(FaxError::PostScriptFailed);
    return pdf;
}

// The page in the middle of a line of lineWidth pixels (cut when wider), dithered.
MonoBitmap ditherIntoLine(const QImage &drawn, int lineWidth)
{
    const QImage page = drawn.convertToFormat(QImage::Format_RGB32);
    MonoBitmap line(lineWidth, page.height());
    const int offset = (lineWidth - page.width()) / 2;
    const int first = std::max(0, -offset);
    const int last = std::min(page.width(), lineWidth - offset);
    if (last <= first)
        return line;
    for (int y = 0; y < page.height(); ++y)
        DitherRgb32Row(reinterpret_cast<const std::uint32_t *>(page.constScanLine(y)) + first,
                       std::uint32_t(last - first), std::uint32_t(first + offset), std::uint32_t(y),
                       line.scanLine(y));
    return line;
}

// Loads the PDF, ready to draw fax pages.
std::unique_ptr<Poppler::Document> loadPdf(const QString &pdf)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(pdf);
    if (!document)
        throw EBadDocument(FaxError::DocumentDamaged);
    if (document->isLocked())
        throw EBadDocument(FaxError::DocumentLocked);
    // Without smoothing, black text and lines are drawn in solid black and stay sharp; only
    // real greys and colours are left to the dithering.
    document->setRenderHint(Poppler::Document::Antialiasing, false);
    document->setRenderHint(Poppler::Document::TextAntialiasing, false);
    document->setRenderHint(Poppler::Document::ThinLineSolid, true);
    return document;
}

class PopplerRenderer : public DocumentRenderer
{
public:
    PopplerRenderer(std::unique_ptr<Poppler::Document> document, QString pdf,
                    std::unique_ptr<QTemporaryDir> work)
        : m_pageCount(document->numPages()), m_pdf(std::move(pdf)), m_work(std::move(work))
    {
        m_idle.push_back(std::move(document));
    }

    int pageCount() const override { return m_pageCount; }

    MonoBitmap renderPage(int index, bool fine, int lineWidth) const override
    {
        std::unique_ptr<Poppler::Document> document = borrow();
        const QImage drawn = draw(*document, index, fine, lineWidth);
        giveBack(std::move(document));
        if (drawn.isNull())
            throw EBadDocument(FaxError::DocumentDamaged);
        return ditherIntoLine(drawn, lineWidth);
    }

private:
    static QImage draw(const Poppler::Document &document, int index, bool fine, int lineWidth)
    {
        const std::unique_ptr<Poppler::Page> page = document.page(index);
        if (!page)
            return {};
        const QSizeF points = page->pageSizeF();
        double xres = FaxDotsPerInch;
        double yres = fine ? 196 : 98;
        const double pageWidth = points.width() / PointsPerInch * xres;
        if (pageWidth > lineWidth) {
            xres *= lineWidth / pageWidth;
            yres *= lineWidth / pageWidth;
        }
        return page->renderToImage(xres, yres);
    }

    // poppler draws the pages of one document one at a time, so pages drawn at once on several
    // threads each take a document of their own: an idle one, else the PDF loaded once more.
    std::unique_ptr<Poppler::Document> borrow() const
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                std::unique_ptr<Poppler::Document> document = std::move(m_idle.back());
                m_idle.pop_back();
                return document;
            }
        }
        std::unique_ptr<Poppler::Document> document = loadPdf(m_pdf);
        if (document->numPages() != m_pageCount)
            throw EBadDocument(FaxError::DocumentDamaged);
        return document;
    }
    void giveBack(std::unique_ptr<Poppler::Document> document) const
    {
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(document));
    }

    int m_pageCount;
    QString m_pdf;
    std::unique_ptr<QTemporaryDir> m_work;
    mutable std::mutex m_mutex;
    mutable std::vector<std::unique_ptr<Poppler::Document>> m_idle;
};

// The rendered pages as the converter reads them, in order; the next pages are drawn on other
// threads meanwhile (PagesAhead).
class RenderedPageSource : public ImagePageSource
{
public:
    RenderedPageSource(std::unique_ptr<DocumentRenderer> renderer, bool fine, int lineWidth)
        : m_renderer(std::move(renderer)),
          m_lineWidth(lineWidth),
          m_pages(m_renderer->pageCount(),
                  [renderer = m_renderer.get(), fine, lineWidth](int index) {
                      return renderer->renderPage(index, fine, lineWidth);
                  })
    {
        m_page = m_pages.take();
    }

    std::uint32_t width() const override { return std::uint32_t(m_lineWidth); }
    bool readRow(std::span<std::uint8_t> row) override
    {
        if (m_row >= m_page.height())
            return false;
        std::memcpy(row.data(), m_page.scanLine(m_row),
                    std::min(row.size(), m_page.bytesPerLine()));
        ++m_row;
        return true;
    }
    bool nextPage() override
    {
        if (m_index + 1 >= m_renderer->pageCount())
            return false;
        m_page = m_pages.take();
        ++m_index;
        m_row = 0;
        return true;
    }
    // Progress counts rows, as if every page were as long as the current one.
    std::uint64_t bytesToRead() const override
    {
        return std::uint64_t(m_renderer->pageCount()) * rowsOfPage();
    }
    std::uint64_t bytesRead() const override
    {
        return std::uint64_t(m_index) * rowsOfPage() + m_row;
    }

private:
    std::uint64_t rowsOfPage() const { return std::uint64_t(std::max(1, m_page.height())); }

    std::unique_ptr<DocumentRenderer> m_renderer;
    int m_lineWidth;
    // After the renderer, so that it goes first and waits for the pages under way.
    PagesAhead m_pages;
    int m_index = 0;
    int m_row = 0;
    MonoBitmap m_page;
};

} // namespace

DocumentKind DocumentKindOf(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return DocumentKind::Unknown;
    return sniff(file).kind;
}

std::unique_ptr<DocumentRenderer> DocumentRenderer::open(const QString &fileName)
{
    QFile file(fileName);
    openForReading(file);
    const DocumentSniff found = sniff(file);
    if (found.kind == DocumentKind::Unknown)
        throw EBadGraphicsFormat(FaxError::BadGraphicsFormat);
    // poppler's complaints about damaged files would only clutter the programs' output: the
    // exception says what went wrong.
    Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    auto work = std::make_unique<QTemporaryDir>();
    QString pdf;
    if (found.kind == DocumentKind::PostScript)
        pdf = postScriptToPdf(unwrap(file, found, *work, "document.ps"), *work);
    else
        pdf = unwrap(file, found, *work, "document.pdf");
    std::unique_ptr<Poppler::Document> document = loadPdf(pdf);
    if (document->numPages() < 1)
        throw EBadDocument(FaxError::NoPages);
    return std::make_unique<PopplerRenderer>(std::move(document), pdf, std::move(work));
}

std::unique_ptr<FaxLineReader> MakeDocumentLineReader()
{
    auto open = [](ConverterState &state, const std::string &fileName) {
        const int lineWidth = int(state.width) - int(std::min(state.leftMargin, state.width / 2));
        return std::make_unique<RenderedPageSource>(
                DocumentRenderer::open(QString::fromStdString(fileName)), state.fine, lineWidth);
    };
    return MakeImageLineReader(open, "PDF");
}
