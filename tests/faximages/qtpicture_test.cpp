#include "faxerrors.h"
#include "imagesource.h"
#include "imagetestutil.h"
#include "qtpicture.h"

#include <gtest/gtest.h>

#include <functional>

#include <QColor>
#include <QImage>

namespace {

QImage colourPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 255 / width, y * 255 / height, (x * y) % 256, 255));
    return image;
}

// The 8-bit R, G, B values of an opaque picture, row by row.
std::vector<std::uint8_t> rgbOf(const QImage &image)
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            rgb.insert(rgb.end(),
                       { std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p)) });
        }
    return rgb;
}

int errorOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const EFaxError &e) {
        return e.code();
    }
    return 0;
}

// A grey ramp as PNG (made by netpbm) keeps its tones through the picture path.
TEST(QtPicture, GreyRampKeepsItsTones)
{
    TempDir dir;
    const int width = 512, height = 32;
    const auto grey = greyRamp(width, height);
    writePgm(grey, width, height, dir.file("ramp.pgm"));
    ASSERT_TRUE(run("pnmtopng '" + dir.file("ramp.pgm") + "' > '" + dir.file("ramp.png")
                    + "' 2>/dev/null"));
    const MonoBitmap page = LoadDitheredPicture(QString::fromStdString(dir.file("ramp.png")));
    double previous = 1.01;
    for (const ToneBand &band : toneBands(page, grey)) {
        EXPECT_NEAR(band.black, band.expected, 0.03) << "columns from " << band.firstColumn;
        EXPECT_LT(band.black, previous) << "columns from " << band.firstColumn;
        previous = band.black;
    }
}

// Thin lines of light and strong colours on white paper stay visible (as dots in about the share
// of their darkness: two rows see only part of the matrix), and the paper around them stays white.
TEST(QtPicture, ColouredLinesOnWhiteStayVisible)
{
    const QColor colours[] = { Qt::red,
                               Qt::green,
                               Qt::blue,
                               Qt::yellow,
                               Qt::cyan,
                               QColor(200, 200, 200),
                               QColor(255, 200, 120) };
    QImage chart(128, 16 * int(std::size(colours)), QImage::Format_RGB32);
    chart.fill(Qt::white);
    for (int i = 0; i < int(std::size(colours)); ++i)
        for (int y = 16 * i + 7; y < 16 * i + 9; ++y)
            for (int x = 0; x < chart.width(); ++x)
                chart.setPixelColor(x, y, colours[i]);
    const MonoBitmap page = DitherImage(chart);
    for (int i = 0; i < int(std::size(colours)); ++i) {
        const QColor c = colours[i];
        const double expected = (255 - (c.red() + c.green() + c.blue()) / 3) / 255.0;
        int lineBlack = 0, paperBlack = 0;
        for (int y = 16 * i; y < 16 * i + 16; ++y)
            for (int x = 0; x < page.width(); ++x)
                (y == 16 * i + 7 || y == 16 * i + 8 ? lineBlack : paperBlack) += page.pixel(x, y);
        EXPECT_NEAR(lineBlack / (2.0 * page.width()), expected, 0.1) << c.name().toStdString();
        EXPECT_GT(lineBlack, 0) << c.name().toStdString();
        EXPECT_EQ(paperBlack, 0) << c.name().toStdString();
    }
}

// Qt's PPM reader and our BMP decoder (of netpbm's BMP of the same picture) both dither the
// picture's pixels by the fixed thresholds.
TEST(QtPicture, AgreesWithTheBmpReader)
{
    TempDir dir;
    const QImage picture = colourPicture(37, 29).convertToFormat(QImage::Format_RGB888);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("c.ppm")), "PPM"));
    ASSERT_TRUE(run("ppmtobmp -bpp=24 '" + dir.file("c.ppm") + "' > '" + dir.file("c.bmp")
                    + "' 2>/dev/null"));
    const MonoBitmap expected = expectedDither(rgbOf(picture), 37, 29);
    EXPECT_EQ(LoadDitheredPicture(QString::fromStdString(dir.file("c.ppm"))), expected);
    EXPECT_EQ(ReadImagePages(ImageFileType::Bmp, dir.file("c.bmp")).at(0), expected);
}

TEST(QtPicture, FormatsTransparencyAndBlackAndWhite)
{
    TempDir dir;
    // Every format a user may hand over: each dithers like the picture itself (JPEG is lossy, so
    // only its size is checked).
    const QImage picture = colourPicture(40, 24);
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("p.ppm")), "PPM"));
    ASSERT_TRUE(run("pnmquant 256 '" + dir.file("p.ppm") + "' 2>/dev/null | pamtogif > '"
                    + dir.file("p.GIF") + "' 2>/dev/null"));
    for (const char *format : { "PNG", "BMP", "GIF", "JPEG" }) {
        const QString file = QString::fromStdString(dir.file(std::string("p.") + format));
        if (std::string(format) != "GIF") {
            ASSERT_TRUE(picture.save(file, format)) << format;
        }
        const MonoBitmap bitmap = LoadDitheredPicture(file);
        EXPECT_EQ(bitmap.width(), 40) << format;
        EXPECT_EQ(bitmap.height(), 24) << format;
        if (std::string(format) == "PNG" || std::string(format) == "BMP") {
            EXPECT_EQ(bitmap, expectedDither(rgbOf(picture), 40, 24)) << format;
        }
    }

    // Transparent parts are paper: white.
    QImage clear(20, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.setPixel(3, 4, qRgba(0, 0, 0, 255));
    const MonoBitmap page = DitherImage(clear);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(page.pixel(x, y), x == 3 && y == 4) << x << "," << y;

    // A black-and-white picture passes through unchanged, whatever its colour table says.
    const MonoBitmap pattern = makePattern(53, 17, 5);
    QImage mono(53, 17, QImage::Format_Mono);
    mono.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 53; ++x)
            mono.setPixel(x, y, pattern.pixel(x, y) ? 0 : 1);
    ASSERT_TRUE(mono.save(QString::fromStdString(dir.file("m.png")), "PNG"));
    EXPECT_EQ(LoadDitheredPicture(QString::fromStdString(dir.file("m.png"))), pattern);
    mono.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
    mono.invertPixels();
    EXPECT_EQ(DitherImage(mono), pattern);
}

TEST(QtPicture, ErrorsAndFitting)
{
    TempDir dir;
    writeBytes(dir.file("text.png"), { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g' });
    EXPECT_EQ(errorOf([&] { LoadDitheredPicture(QString::fromStdString(dir.file("text.png"))); }),
              FaxError::BadGraphicsFormat);
    EXPECT_EQ(errorOf([&] { LoadDitheredPicture(QString::fromStdString(dir.file("none.png"))); }),
              FaxError::FileNotFound);

    // Wide pictures are scaled down to the width given, the height as asked.
    ASSERT_TRUE(colourPicture(3000, 900).save(QString::fromStdString(dir.file("w.png"))));
    const MonoBitmap fitted =
            LoadDitheredPicture(QString::fromStdString(dir.file("w.png")), 1678, 0.5);
    EXPECT_EQ(fitted.width(), 1678);
    EXPECT_EQ(fitted.height(), 252); // 900 * 1678 / 3000 / 2

    // The converter reader fits the picture into the line and keeps its shape on fax pixels.
    colourPicture(400, 100).save(QString::fromStdString(dir.file("small.png")));
    struct Case
    {
        std::string file;
        bool fine;
        int lines;
        std::uint32_t offset;
    };
    // Centred, a picture keeps the left margin on both sides: 1728 - 2 * 50 = 1628 pixels.
    for (const Case &c : { Case{ "w.png", false, 244, (1728 - 1628) / 16 },
                           Case{ "w.png", true, 488, (1728 - 1628) / 16 },
                           Case{ "small.png", false, 100, (1728 - 800) / 32 },
                           Case{ "small.png", true, 100, (1728 - 400) / 16 } }) {
        SCOPED_TRACE(c.file + (c.fine ? " fine" : " standard"));
        ConverterState state;
        state.fine = c.fine;
        const auto reader = MakePictureLineReader();
        ASSERT_EQ(reader->open(state, dir.file(c.file)), 0);
        EXPECT_EQ(state.centreOffset, c.offset);
        int lines = 0, length = 0;
        bool end = false, more = true;
        while (reader->readLine(state, length, end, more) == 0 && !end)
            ++lines;
        EXPECT_FALSE(more);
        EXPECT_EQ(lines, c.lines);
        reader->close(state);
    }
}

} // namespace
