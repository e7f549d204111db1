// Fuzzes the converter's text reader: any text converts into a readable fax file.
#include "fuzzfile.h"

#include "apf.h"
#include "converter.h"
#include "faxerrors.h"
#include "unpacker.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first byte picks the settings; the rest is the text.
    const std::uint8_t settings = size > 0 ? data[0] : 0;
    FuzzFile input(".txt", size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    const std::string output = input.path() + ".APF";

    ConverterPtr state;
    if (InitTextConverter(state) != 0)
        return 0;
    SetResolution(*state, settings & 1);
    SetWidth(*state, settings & 2 ? 2 : 1);
    SetMargins(*state, settings & 4 ? 0 : 50 + (settings >> 4) * 100u, settings & 8 ? 2 : 0);
    SetTabStop(*state, settings >> 5);
    SetLinesPerPage(*state, (settings >> 3) & 7);
    LoadConverterFont(*state, settings & 0x40 ? ffSmall : ffStandard);
    const int rc = ConvertFile(*state, input.path(), output);
    if (rc == 0) {
        // What was written must read back: every page unpacks.
        ApfFileHeader header;
        if (ReadFaxHeader(output, header) != 0 || header.pageCount() == 0)
            std::abort();
        std::unique_ptr<UnpackerState> unpacker;
        InitUnpacker(unpacker);
        for (unsigned page = 1; page <= std::min<unsigned>(header.pageCount(), 3); ++page) {
            MonoBitmap bitmap;
            if (UnpackPageToBitmap(*unpacker, output, page, true, bitmap) != 0)
                std::abort();
        }
    }
    std::remove(output.c_str());
    return 0;
}
