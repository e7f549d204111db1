// Any bytes as a DBF table: the reader gives an error or reads the records, nothing else.
#include "fuzzfiles.h"
#include "walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = FuzzFolder() + "/T.DBF";
    WriteFuzzFile(path, data, size);
    xbase::SetHideDeleted(size % 2 == 0);
    try {
        xbase::Table t;
        t.open(path, xbase::OpenMode::ReadOnly);
        t.setFilter(".not. deleted()");
        WalkTable(t);
    } catch (const xbase::Error &) { }
    return 0;
}
