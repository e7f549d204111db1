// Any bytes as the CDX index of a small phone book: read-only opens report the damage or read
// the tags; writable opens replace a bad index with a good one.
#include "fuzzfiles.h"
#include "walk.h"

#include <cstdlib>

namespace {

const std::string &TableWithRecords()
{
    static const std::string path = [] {
        std::string p = FuzzFolder() + "/PB.DBF";
        std::remove(p.c_str());
        std::remove((FuzzFolder() + "/PB.CDX").c_str());
        xbase::Table::create(p, { { "NAME", 'C', 35, 0 }, { "PHONE", 'C', 25, 0 } });
        xbase::Table t;
        t.open(p);
        const char *names[] = { "alice", "Bob", "ALICE", "Zed", "bob", "Removed", "" };
        for (const char *n : names) {
            t.append();
            t.setFieldText("NAME", n);
            t.post();
        }
        t.goTo(6);
        t.deleteRecord();
        t.close();
        return p;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string &dbf = TableWithRecords();
    const std::string cdx = FuzzFolder() + "/PB.CDX";
    for (xbase::OpenMode mode : { xbase::OpenMode::ReadOnly, xbase::OpenMode::Exclusive }) {
        WriteFuzzFile(cdx, data, size);
        try {
            xbase::Table t;
            t.open(dbf, mode);
            WalkTable(t);
            if (mode == xbase::OpenMode::Exclusive) {
                std::string problem;
                if (!t.verifyIndex(&problem))
                    std::abort(); // a writable open must leave a consistent index
                t.goTo(2);
                t.edit();
                t.setFieldText("NAME", "changed");
                t.post();
                if (!t.verifyIndex(&problem))
                    std::abort();
            }
        } catch (const xbase::Error &) { }
    }
    return 0;
}
