#pragma once

#include "monobitmap.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

// A folder of its own for one test, removed with everything in it at the end.
class TempDir
{
public:
    TempDir()
    {
        static int counter = 0;
        m_path = std::filesystem::temp_directory_path()
                / ("vn-faximages-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string &name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline void writeBytes(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Runs a shell command; true when it exits 0.
inline bool run(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

// A page with text-like strokes and noise, so that runs of every length and both colours at
// both edges occur.
inline MonoBitmap makePattern(int width, int height, unsigned seed)
{
    MonoBitmap bitmap(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool stripe = ((x / 5 + y / 3) % 4) == 0;
            bitmap.setPixel(x, y, stripe ? random() % 8 != 0 : random() % 16 == 0);
        }
    if (width > 0 && height > 0) {
        bitmap.setPixel(0, 0, true);
        bitmap.setPixel(width - 1, height - 1, true);
    }
    return bitmap;
}

// Binary PBM (1 = black, rows padded to bytes): the raster form itself.
inline void writePbm(const MonoBitmap &bitmap, const std::string &path)
{
    const std::string header =
            "P4\n" + std::to_string(bitmap.width()) + " " + std::to_string(bitmap.height()) + "\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), bitmap.bits().begin(), bitmap.bits().end());
    writeBytes(path, bytes);
}

// The dither thresholds T(i, j) for i = x mod 16, j = y mod 16, written out once from their
// definition (the rank of the cell: four times rank := 4 * rank + 2 * ((i xor j) and 1) +
// (j and 1), shifting i and j right each time; T = rank * 255 div 256), so that tests compare
// the dithering with fixed values instead of with the code that computes it.
inline constexpr std::uint8_t kDitherThresholds[16][16] = {
    { 0, 191, 47, 239, 11, 203, 59, 251, 2, 194, 50, 242, 14, 206, 62, 254 },
    { 127, 63, 175, 111, 139, 75, 187, 123, 130, 66, 178, 114, 142, 78, 190, 126 },
    { 31, 223, 15, 207, 43, 235, 27, 219, 34, 226, 18, 210, 46, 238, 30, 222 },
    { 159, 95, 143, 79, 171, 107, 155, 91, 162, 98, 146, 82, 174, 110, 158, 94 },
    { 7, 199, 55, 247, 3, 195, 51, 243, 10, 202, 58, 250, 6, 198, 54, 246 },
    { 135, 71, 183, 119, 131, 67, 179, 115, 138, 74, 186, 122, 134, 70, 182, 118 },
    { 39, 231, 23, 215, 35, 227, 19, 211, 42, 234, 26, 218, 38, 230, 22, 214 },
    { 167, 103, 151, 87, 163, 99, 147, 83, 170, 106, 154, 90, 166, 102, 150, 86 },
    { 1, 193, 49, 241, 13, 205, 61, 253, 0, 192, 48, 240, 12, 204, 60, 252 },
    { 129, 65, 177, 113, 141, 77, 189, 125, 128, 64, 176, 112, 140, 76, 188, 124 },
    { 33, 225, 17, 209, 45, 237, 29, 221, 32, 224, 16, 208, 44, 236, 28, 220 },
    { 161, 97, 145, 81, 173, 109, 157, 93, 160, 96, 144, 80, 172, 108, 156, 92 },
    { 9, 201, 57, 249, 5, 197, 53, 245, 8, 200, 56, 248, 4, 196, 52, 244 },
    { 137, 73, 185, 121, 133, 69, 181, 117, 136, 72, 184, 120, 132, 68, 180, 116 },
    { 41, 233, 25, 217, 37, 229, 21, 213, 40, 232, 24, 216, 36, 228, 20, 212 },
    { 169, 105, 153, 89, 165, 101, 149, 85, 168, 104, 152, 88, 164, 100, 148, 84 },
};

// What ordered dithering must make of 8-bit R, G, B pixels: white where the threshold is below
// the average intensity (R + G + B) / 3, black elsewhere.
inline MonoBitmap expectedDither(const std::vector<std::uint8_t> &rgb, int width, int height)
{
    MonoBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t *p =
                    &rgb[3 * (std::size_t(y) * std::size_t(width) + std::size_t(x))];
            const unsigned average = (unsigned(p[0]) + p[1] + p[2]) / 3;
            bitmap.setPixel(x, y, !(kDitherThresholds[x % 16][y % 16] < average));
        }
    return bitmap;
}

// A grey ramp from black at the left to white at the right, 8-bit grey, row by row.
inline std::vector<std::uint8_t> greyRamp(int width, int height)
{
    std::vector<std::uint8_t> grey;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            grey.push_back(std::uint8_t(x * 255 / (width - 1)));
    return grey;
}

inline void writePgm(const std::vector<std::uint8_t> &grey, int width, int height,
                     const std::string &path)
{
    const std::string header =
            "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<std::uint8_t> pgm(header.begin(), header.end());
    pgm.insert(pgm.end(), grey.begin(), grey.end());
    writeBytes(path, pgm);
}

// Black pixels per band of 16 columns of a dithered ramp, against the share its grey asks for
// (255 - mean grey) / 255, both 0 .. 1.
struct ToneBand
{
    int firstColumn;
    double black, expected;
};
inline std::vector<ToneBand> toneBands(const MonoBitmap &bitmap,
                                       const std::vector<std::uint8_t> &grey)
{
    std::vector<ToneBand> bands;
    for (int x0 = 0; x0 + 16 <= bitmap.width(); x0 += 16) {
        int black = 0;
        double level = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = x0; x < x0 + 16; ++x) {
                black += bitmap.pixel(x, y);
                level += grey[std::size_t(y) * std::size_t(bitmap.width()) + std::size_t(x)];
            }
        const double count = 16.0 * bitmap.height();
        bands.push_back({ x0, black / count, (255 - level / count) / 255 });
    }
    return bands;
}
