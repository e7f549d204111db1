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

namespace {

// The size a picture of `size` gets: at most `maxWidth` wide (0 = any), height scaled as asked.
QSize fittedSize(QSize size, int maxWidth, double heightScale)
{
    const int width = maxWidth > 0 && size.width() > maxWidth ? maxWidth : size.width();
    const double scale = heightScale > 0 ? heightScale : 1.0;
    const int height = std::max(1, qRound(double(size.height()) * width / size.width() * scale));
    return { width, height };
}

// Scaled in grey, so that fine detail averages into tones the dithering can show.
QImage scaledInGrey(QImage image, QSize target)
{
    if (target == image.size())
        return image;
    if (image.depth() == 1)
        image = image.convertToFormat(QImage::Format_Grayscale8);
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The picture of a file, at most `maxWidth` wide, its height scaled as asked.
QImage loadScaledPicture(const QString &fileName, int maxWidth, double heightScale)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        throw EInOutError(FaxError::FileNotFound);
    if (!info.isFile() || !info.isReadable())
        throw EInOutError(FaxError::AccessDenied);
    QImageReader reader(fileName);
    reader.setAutoTransform(true);
    // Large photographs are scaled while they are decoded, so that they never need their full
    // size in memory. Black-and-white pictures are scaled below, in grey.
    const QSize size = reader.size();
    const bool mono = reader.imageFormat() == QImage::Format_Mono
            || reader.imageFormat() == QImage::Format_MonoLSB;
    if (size.isValid() && !mono
        && !reader.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
        const QSize target = fittedSize(size, maxWidth, heightScale);
        if (target != size)
            reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        if (reader.error() == QImageReader::FileNotFoundError
            || reader.error() == QImageReader::DeviceError)
            throw EInOutError(FaxError::DiskRead);
        throw EBadGraphicsFormat(FaxError::BadGraphicsFormat);
    }
    if (reader.scaledSize().isEmpty() || !reader.scaledSize().isValid())
        image = scaledInGrey(image, fittedSize(image.size(), maxWidth, heightScale));
    return image;
}

// The picture's resolution as its file gives it. For files that have none Qt reports the
// screen's, which is as good as none: square pixels below fine.
ImageResolution pictureResolution(const QImage &image)
{
    constexpr double inchesPerMetre = 1 / 0.0254;
    return { image.dotsPerMeterX() / inchesPerMetre, image.dotsPerMeterY() / inchesPerMetre };
}

} // namespace

MonoBitmap LoadDitheredPicture(const QString &fileName, int maxWidth, double heightScale)
{
    return DitherImage(loadScaledPicture(fileName, maxWidth, heightScale));
}

std::unique_ptr<FaxLineReader> MakePictureLineReader()
{
    auto open = [](ConverterState &state, const std::string &fileName) {
        // The coder puts the left margin before the raster and cuts what reaches beyond the
        // line; a centred picture needs that margin on its right as well.
        const std::int64_t afterMargin = std::int64_t(state.width) - state.leftMargin;
        const std::int64_t room =
                afterMargin - (state.options & cvoCenterImage ? state.leftMargin : 0);
        const int fit = int(std::clamp<std::int64_t>(room, 16, state.width));
        QImage image = loadScaledPicture(QString::fromStdString(fileName), fit, 1.0);
        const ImageResolution resolution = pictureResolution(image);
        ChooseResolutionFromImage(state, resolution.y);
        const bool standard = !state.fine;
        const bool doubleWidth = (state.options & cvoDoubleWidth) && standard
                && 2 * std::int64_t(image.width()) <= afterMargin;
        // The picture keeps its shape: its pixels are as wide as the fax line's (twice with
        // double width), and fax lines at standard resolution are about twice as tall as wide.
        const double shape = resolution.x > 0 && resolution.y > 0
                ? std::clamp(resolution.x / resolution.y, 0.25, 4.0)
                : 1.0;
        const double heightScale = shape * (doubleWidth ? 2 : 1) * (standard ? 0.5 : 1);
        image = scaledInGrey(image, fittedSize(image.size(), 0, heightScale));
        std::vector<MonoBitmap> pages;
        pages.push_back(DitherImage(image));
        // Made for the page's own resolution: no rows to halve or double.
        const ImageResolution made{ 0, standard ? 98.0 : 196.0 };
        return MakeBitmapSource(std::move(pages), made);
    };
    return MakeImageLineReader(open, std::string());
}
