#include "qtpicture.h"

#include "dither.h"
#include "faxerrors.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <vector>

MonoBitmap DitherImage(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    MonoBitmap bitmap(argb.width(), argb.height());
    std::vector<std::uint8_t> rgb(std::size_t(argb.width()) * 3);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Blend over white paper.
            const QRgb p = line[x];
            const int a = qAlpha(p);
            const auto blend = [a](int c) { return std::uint8_t((c * a + 255 * (255 - a)) / 255); };
            rgb[3 * std::size_t(x)] = blend(qRed(p));
            rgb[3 * std::size_t(x) + 1] = blend(qGreen(p));
            rgb[3 * std::size_t(x) + 2] = blend(qBlue(p));
        }
        DitherRgbRow(rgb.data(), std::uint32_t(argb.width()), std::uint32_t(y), bitmap.scanLine(y));
    }
    return bitmap;
}

MonoBitmap LoadDitheredPicture(const QString &fileName, int maxWidth, double heightScale)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        throw EInOutError(FaxError::FileNotFound);
    if (!info.isFile() || !info.isReadable())
        throw EInOutError(FaxError::AccessDenied);
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::FileNotFoundError || reader.error() == QImageReader::DeviceError)
            throw EInOutError(FaxError::DiskRead);
        throw EBadGraphicsFormat(FaxError::BadGraphicsFormat);
    }
    const bool mono = image.depth() == 1;
    int width = image.width();
    if (maxWidth > 0 && width > maxWidth)
        width = maxWidth;
    const int height = std::max(1, qRound(double(image.height()) * width / image.width() * (heightScale > 0 ? heightScale : 1.0)));
    if (width != image.width() || height != image.height()) {
        // Scale in grey so that fine detail averages into tones the dithering can show.
        if (mono)
            image = image.convertToFormat(QImage::Format_Grayscale8);
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return DitherImage(image);
}

std::unique_ptr<FaxLineReader> MakePictureLineReader()
{
    auto open = [](ConverterState &state, const std::string &fileName) {
        QImageReader reader(QString::fromStdString(fileName));
        const QSize size = reader.size();
        // The coder puts the left margin before the raster and cuts what reaches beyond the
        // line; a centred picture needs that margin on its right as well.
        const std::int64_t afterMargin = std::int64_t(state.width) - state.leftMargin;
        const std::int64_t room = afterMargin - (state.options & cvoCenterImage ? state.leftMargin : 0);
        const int fit = int(std::clamp<std::int64_t>(room, 16, state.width));
        const int width = size.isValid() ? std::min(size.width(), fit) : fit;
        const bool standard = !state.fine;
        const bool doubleWidth = (state.options & cvoDoubleWidth) && standard && 2 * std::int64_t(width) <= afterMargin;
        const bool halfHeight = (state.options & cvoHalfHeight) && standard && !doubleWidth;
        // Fax pixels at standard resolution are about twice as tall as wide.
        const double heightScale = standard && !doubleWidth && !halfHeight ? 0.5 : 1.0;
        std::vector<MonoBitmap> pages;
        pages.push_back(LoadDitheredPicture(QString::fromStdString(fileName), fit, heightScale));
        return MakeBitmapSource(std::move(pages));
    };
    return MakeImageLineReader(open, std::string());
}
