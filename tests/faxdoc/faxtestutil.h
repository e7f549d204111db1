#pragma once

#include "monobitmap.h"

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace faxtest {

// A fresh folder under the system temporary folder, removed with everything in it at the end.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path(const std::string &name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Test pages of `width` pixels: text-like strokes, nothing, or a fine halftone.
MonoBitmap textLikePage(int width, int height, unsigned seed);
MonoBitmap halftonePage(int width, int height);
// Lines made of runs of every length 0..63 and every make-up length of both colours.
MonoBitmap allRunLengthsPage(int width);

void writePbm(const std::string &fileName, const MonoBitmap &bitmap);
MonoBitmap readPbm(const std::string &fileName);

std::vector<std::uint8_t> readFile(const std::string &fileName);
void writeFile(const std::string &fileName, const std::vector<std::uint8_t> &bytes);

// A DCX file holding the given PCX files as its pages.
std::vector<std::uint8_t> makeDcx(const std::vector<std::vector<std::uint8_t>> &pcxPages);

// Runs a shell command; returns its exit status.
int run(const std::string &command);
// Runs a shell command; returns what it wrote on standard output.
std::string commandOutput(const std::string &command);

// Concatenated image data of one page of an APF file (line records unwrapped).
std::vector<std::uint8_t> pageCode(const std::string &apfFile, unsigned page);

// An APF file of raw (received-style) pages holding `code` as each page's data.
void writeRawApf(const std::string &fileName, const std::vector<std::vector<std::uint8_t>> &pages,
                 std::uint16_t flags);

// Writes each line of `page` with CompressRasterLine (no margin) as one APF page.
void writeCodedApf(const std::string &fileName, const std::vector<MonoBitmap> &pages, bool fine);

} // namespace faxtest
