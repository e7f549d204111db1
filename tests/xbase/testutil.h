/*
 * Gives the xBase tests a work folder that deletes itself, the path of the fixtures, and helpers
 * that read, write and copy whole files as raw bytes.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace xbtest {

// A folder under the system temp folder that is removed with everything in it.
class TempDir
{
public:
    TempDir()
    {
        // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated buffer and
        // not the string itself.
        std::string pattern = (std::filesystem::temp_directory_path() / "xbtestXXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        m_path = mkdtemp(buf.data());
    }
    ~TempDir()
    {
        // The error_code overload reports failure without throwing, which a destructor must not
        // do.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string &name) const { return m_path + "/" + name; }
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

inline std::string FixtureDir()
{
    // Without VN_SOURCE_DIR the tests have to run from the top of the source tree.
    const char *src = std::getenv("VN_SOURCE_DIR");
    return std::string(src ? src : ".") + "/tests/xbase/fixtures";
}

inline std::vector<unsigned char> ReadBytes(const std::string &path)
{
    // A file that can't be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies fixture files into a work folder (fixtures in the source tree stay untouched).
inline void CopyFixture(const std::string &name, const TempDir &dir, const std::string &sub = "")
{
    std::string from = FixtureDir() + "/" + (sub.empty() ? "" : sub + "/") + name;
    WriteBytes(dir.file(name), ReadBytes(from));
}

} // namespace xbtest
