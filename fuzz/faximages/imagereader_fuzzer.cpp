// Feeds arbitrary bytes to one image reader (chosen at build time by VN_IMAGE_TYPE) the way the
// converter drives it: open, every line of every page, close.
#include "imagelinereader.h"

#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::string path = "/tmp/vn-fuzz-image-" + std::to_string(::getpid());
    if (std::FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    } else {
        return 0;
    }
    ConverterState state;
    state.options =
            static_cast<std::uint16_t>(size % 8 == 0 ? cvoCenterImage : kDefaultConverterOptions);
    state.width = size % 3 == 0 ? 2048 : 1728;
    const auto reader = MakeImageLineReader(ImageFileType::VN_IMAGE_TYPE);
    if (reader->open(state, path) == 0) {
        bool more = true;
        while (more) {
            int length = 0;
            bool end = false;
            if (reader->readLine(state, length, end, more) != 0)
                break;
            if (!end)
                more = true;
            if (length < 0 || std::size_t(length) > kMaxImageRowBytes)
                __builtin_trap();
        }
        reader->close(state);
    }
    std::remove(path.c_str());
    return 0;
}
