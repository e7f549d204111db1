#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// A private folder for the files one fuzzer process writes and reads back; in memory when the
// system has /dev/shm, so that flushing files to disk costs nothing.
inline const std::string &FuzzFolder()
{
    // Never destroyed, so the clean-up at exit can still read it.
    static const std::string *folder = [] {
        char inMemory[] = "/dev/shm/xbfuzzXXXXXX";
        char pattern[] = "/tmp/xbfuzzXXXXXX";
        const char *made = mkdtemp(inMemory);
        if (!made)
            made = mkdtemp(pattern);
        if (!made)
            std::abort();
        auto *path = new std::string(made);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(FuzzFolder(), ec);
        });
        return path;
    }();
    return *folder;
}

inline void WriteFuzzFile(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}
