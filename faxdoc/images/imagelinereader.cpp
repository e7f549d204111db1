/*
 * Turns an image page source into the line-by-line reader the fax converter pulls from. Opening
 * creates the source and works out the first page's geometry; each later call copies one row into
 * the shared converter state or moves to the next page, whose geometry is then computed before its
 * first row. Exceptions raised on the way are turned into return codes at this boundary. The two
 * factory functions differ in how the source is made and whether a width limit applies.
 */
#include "imagelinereader.h"

#include "faxerrors.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Widest picture a file type may have on a line of `lineWidth` pixels (0 = no limit).
std::uint64_t widthLimit(ImageFileType type, std::uint32_t lineWidth)
{
    switch (type) {
    case ImageFileType::Pcx:
    case ImageFileType::Dcx:
        // With a line of 1728 pixels a picture of 1729 still passes, since its Xmax - Xmin is
        // 1728.
        return std::uint64_t(lineWidth) + 1; // the header's Xmax - Xmin may not exceed the line
    case ImageFileType::Bmp:
        return lineWidth;
    case ImageFileType::Tiff:
        break;
    }
    return 0;
}

class ImageLineReader : public FaxLineReader
{
public:
    ImageLineReader(ImageSourceOpener open, std::string extension,
                    std::function<std::uint64_t(std::uint32_t)> limit)
        : m_open(std::move(open)), m_extension(std::move(extension)), m_limit(std::move(limit))
    { }

    std::string defaultExtension() const override { return m_extension; }

    int open(ConverterState &state, const std::string &fileName) override
    {
        return guarded([&] {
            // The source must exist before startPage(), which asks it for width and resolution.
            m_source = m_open(state, fileName);
            startPage(state);
            state.bytesToRead = m_source->bytesToRead();
            state.bytesRead = 0;
        });
    }

    int readLine(ConverterState &state, int &length, bool &endOfPage, bool &morePages) override
    {
        length = 0;
        endOfPage = false;
        morePages = false;
        if (!m_source)
            return FaxError::FileNotOpen;
        return guarded([&] {
            // The end of a page is a call of its own: it gives no row and leaves length at 0. The
            // next page's first row comes with the following call.
            if (!m_source->readRow(m_row)) {
                endOfPage = true;
                morePages = m_source->nextPage();
                if (morePages)
                    startPage(state);
                return;
            }
            const std::size_t bytes = m_source->rowBytes();
            // Tested first because the subtraction below is unsigned and would wrap if the offset
            // lay beyond the buffer.
            if (state.centreOffset < state.raster.size()) {
                const std::size_t fits = std::min(bytes, state.raster.size() - state.centreOffset);
                std::memcpy(state.raster.data() + state.centreOffset, m_row.data(), fits);
            }
            // The length is the whole row's, even when the copy was cut: with a 216-byte buffer,
            // offset 10 and a 210-byte row, 206 bytes are copied and 210 reported.
            length = static_cast<int>(bytes);
            state.bytesRead = m_source->bytesRead();
        });
    }

    void close(ConverterState &) override { m_source.reset(); }

private:
    void startPage(ConverterState &state)
    {
        // An empty limit function, as passed for sources made by a caller's opener, counts as no
        // limit.
        const std::uint64_t limit = m_limit ? m_limit(state.width) : 0;
        if (limit != 0 && m_source->width() > limit)
            throw EBadGraphicsFormat(FaxError::BadGraphicsFormat);
        ComputeImageGeometry(state, m_source->width(), m_source->resolution());
    }

    // Runs a step and gives Ok, the code carried by a fax exception, or OutOfMemory when an
    // allocation fails.
    template <typename F>
    static int guarded(F &&step)
    {
        try {
            step();
            return FaxError::Ok;
        } catch (const EFaxError &e) {
            return e.code();
        } catch (const std::bad_alloc &) {
            return FaxError::OutOfMemory;
        }
    }

    ImageSourceOpener m_open;
    std::string m_extension;
    std::function<std::uint64_t(std::uint32_t)> m_limit;
    std::unique_ptr<ImagePageSource> m_source;
    std::array<std::uint8_t, kMaxImageRowBytes> m_row{};
};

} // namespace

std::string ImageDefaultExtension(ImageFileType type)
{
    switch (type) {
    case ImageFileType::Tiff:
        return "TIF";
    case ImageFileType::Pcx:
        return "PCX";
    case ImageFileType::Dcx:
        return "DCX";
    case ImageFileType::Bmp:
        return "BMP";
    }
    return {};
}

std::unique_ptr<FaxLineReader> MakeImageLineReader(ImageFileType type)
{
    auto open = [type](ConverterState &, const std::string &fileName) {
        return OpenImageSource(type, fileName);
    };
    auto limit = [type](std::uint32_t lineWidth) { return widthLimit(type, lineWidth); };
    return std::make_unique<ImageLineReader>(open, ImageDefaultExtension(type), limit);
}

std::unique_ptr<FaxLineReader> MakeImageLineReader(ImageSourceOpener open,
                                                   std::string defaultExtension)
{
    return std::make_unique<ImageLineReader>(std::move(open), std::move(defaultExtension), nullptr);
}
