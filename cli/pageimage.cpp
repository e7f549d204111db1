/*
 * Writes a one-bit page bitmap to disk, as PNG through QImage or as binary PBM straight from its
 * bytes. Both writers return an empty string on success and a message otherwise. Any extension
 * other than png ends up in the PBM writer, so callers check the name with isPageImageName first.
 */
#include "pageimage.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

namespace {

// Returns the extension in lower case without its dot. A dot before the last slash belongs to a
// folder: "out.d/page" gives an empty string, "out.d/page.PNG" gives "png".
std::string lowerExtension(const std::string &fileName)
{
    const std::size_t dot = fileName.find_last_of('.');
    const std::size_t slash = fileName.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = fileName.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string writePbm(const MonoBitmap &page, const std::string &fileName)
{
    std::ofstream out(fileName, std::ios::binary);
    // PBM packs eight pixels to a byte with 1 as black, so the rows go out unconverted. This needs
    // bitmap rows with no padding beyond the last started byte.
    out << "P4\n" << page.width() << ' ' << page.height() << '\n';
    out.write(reinterpret_cast<const char *>(page.bits().data()),
              static_cast<std::streamsize>(page.bits().size()));
    // Closing flushes the buffer, so a write that fails only then is still caught by the test
    // below.
    out.close();
    if (!out)
        return "cannot write " + fileName + ". Check that the folder exists and is writable.";
    return {};
}

std::string writePng(const MonoBitmap &page, const std::string &fileName)
{
    QImage image(page.width(), page.height(), QImage::Format_Mono);
    image.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) }); // bit 1 = black, as in the bitmap
    // QImage pads its rows to a multiple of 4 bytes (1732 pixels need 217 bytes but take 220), so
    // rows are copied one at a time.
    for (int y = 0; y < page.height(); ++y)
        std::memcpy(image.scanLine(y), page.scanLine(y), page.bytesPerLine());
    if (!image.save(QString::fromStdString(fileName), "PNG"))
        return "cannot write " + fileName + ". Check that the folder exists and is writable.";
    return {};
}

} // namespace

bool isPageImageName(const std::string &fileName)
{
    const std::string ext = lowerExtension(fileName);
    return ext == "png" || ext == "pbm";
}

std::string writePageImage(const MonoBitmap &page, const std::string &fileName)
{
    if (page.isNull())
        return "the page is empty, nothing to write to " + fileName;
    return lowerExtension(fileName) == "png" ? writePng(page, fileName) : writePbm(page, fileName);
}
