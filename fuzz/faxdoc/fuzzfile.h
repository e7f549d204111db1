/*
 * Lets code that reads only from a path run on bytes in memory: the object's lifetime is the
 * file's lifetime, and path() names it in between.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// A file in the temporary folder holding the fuzzer's input, removed again afterwards.
class FuzzFile
{
public:
    FuzzFile(const char *suffix, const std::uint8_t *data, std::size_t size)
    {
        // The name varies only with process id and suffix, so two live objects with the same
        // suffix would share one file.
        m_path = (std::filesystem::temp_directory_path()
                  / ("vnfuzz-" + std::to_string(getpid()) + suffix))
                         .string();
        if (std::FILE *f = std::fopen(m_path.c_str(), "wb")) {
            if (size > 0)
                std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }
    ~FuzzFile()
    {
        // With an error_code a failed removal is not thrown out of the destructor.
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    FuzzFile(const FuzzFile &) = delete;
    FuzzFile &operator=(const FuzzFile &) = delete;

    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};
