// Any text as an xBase key or filter expression over the fields of the outgoing fax table: it
// compiles or is refused with an error, and a compiled one evaluates on live, blank and deleted
// records and gives keys of its own length.
#include "xbase/error.h"
#include "xbase/expression.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Layout
{
    std::vector<xbase::Field> fields;
    std::vector<std::string> records;
};

const Layout &Fields()
{
    static const Layout layout = [] {
        Layout l;
        const xbase::FieldDef defs[] = {
            { "SUBJECT", 'C', 50, 0 }, { "DATESENT", 'D', 8, 0 }, { "TIMESENT", 'C', 5, 0 },
            { "PAGES", 'N', 5, 1 },    { "ARCHIVED", 'L', 1, 0 },
        };
        int offset = 1;
        for (const xbase::FieldDef &d : defs) {
            xbase::Field f;
            static_cast<xbase::FieldDef &>(f) = d;
            f.offset = offset;
            offset += d.length;
            l.fields.push_back(f);
        }
        auto pad = [](std::string s, size_t n, bool right = false) {
            s.resize(std::min(s.size(), n));
            return right ? std::string(n - s.size(), ' ') + s : s + std::string(n - s.size(), ' ');
        };
        l.records.push_back(" " + pad("Invoice #1", 50) + "20240302" + "09:05"
                            + pad("-12.5", 5, true) + "T");
        l.records.push_back(std::string(size_t(offset), ' '));
        l.records.push_back("*" + pad("\xe9t\xe9", 50) + "99999999" + "xx:xx" + pad("*****", 5)
                            + "?");
        return l;
    }();
    return layout;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Layout &layout = Fields();
    std::string text(reinterpret_cast<const char *>(data), size);
    try {
        xbase::Expression e = xbase::Expression::compile(text, layout.fields);
        if (e.isEmpty())
            return 0;
        int length = e.keyLength();
        if (length < 0 || length > 1 << 20)
            __builtin_trap();
        std::vector<uint8_t> key(size_t(length) + 1, 0xA5);
        for (size_t i = 0; i < layout.records.size(); ++i) {
            xbase::RecordContext context{ layout.records[i].data(), uint32_t(i + 1) };
            (void)e.evaluate(context);
            if (e.type() == xbase::ValueType::Logical)
                (void)e.isTrue(context);
            e.buildKey(context, key.data());
            if (key[size_t(length)] != 0xA5)
                __builtin_trap(); // the key ran past its length
        }
    } catch (const xbase::Error &) { }
    return 0;
}
