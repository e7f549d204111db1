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

// The dither thresholds T(i, j) for i = x mod 16, j = y mod 16, written out once by hand from
// their definition (four times f := 2 * ((i xor j) and 1) or 2 * f or (j and 1), shifting i and
// j right each time; T = 4 * f), so that tests compare the dithering with fixed values instead
// of with the code that computes it.
inline constexpr std::uint8_t kDitherThresholds[16][16] = {
    { 0, 96, 48, 112, 24, 120, 56, 120, 12, 108, 60, 124, 28, 124, 60, 124 },
    { 64, 32, 112, 48, 88, 56, 120, 56, 76, 44, 124, 60, 92, 60, 124, 60 },
    { 32, 96, 16, 112, 56, 120, 24, 120, 44, 108, 28, 124, 60, 124, 28, 124 },
    { 96, 32, 80, 48, 120, 56, 88, 56, 108, 44, 92, 60, 124, 60, 92, 60 },
    { 16, 112, 48, 112, 8, 104, 56, 120, 28, 124, 60, 124, 12, 108, 60, 124 },
    { 80, 48, 112, 48, 72, 40, 120, 56, 92, 60, 124, 60, 76, 44, 124, 60 },
    { 48, 112, 16, 112, 40, 104, 24, 120, 60, 124, 28, 124, 44, 108, 28, 124 },
    { 112, 48, 80, 48, 104, 40, 88, 56, 124, 60, 92, 60, 108, 44, 92, 60 },
    { 8, 104, 56, 120, 24, 120, 56, 120, 4, 100, 52, 116, 28, 124, 60, 124 },
    { 72, 40, 120, 56, 88, 56, 120, 56, 68, 36, 116, 52, 92, 60, 124, 60 },
    { 40, 104, 24, 120, 56, 120, 24, 120, 36, 100, 20, 116, 60, 124, 28, 124 },
    { 104, 40, 88, 56, 120, 56, 88, 56, 100, 36, 84, 52, 124, 60, 92, 60 },
    { 24, 120, 56, 120, 8, 104, 56, 120, 20, 116, 52, 116, 12, 108, 60, 124 },
    { 88, 56, 120, 56, 72, 40, 120, 56, 84, 52, 116, 52, 76, 44, 124, 60 },
    { 56, 120, 24, 120, 40, 104, 24, 120, 52, 116, 20, 116, 44, 108, 28, 124 },
    { 120, 56, 88, 56, 104, 40, 88, 56, 116, 52, 84, 52, 108, 44, 92, 60 },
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
