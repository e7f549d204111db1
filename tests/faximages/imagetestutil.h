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
        m_path = std::filesystem::temp_directory_path() /
                 ("vn-faximages-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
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
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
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
    const std::string header = "P4\n" + std::to_string(bitmap.width()) + " " + std::to_string(bitmap.height()) + "\n";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), bitmap.bits().begin(), bitmap.bits().end());
    writeBytes(path, bytes);
}
