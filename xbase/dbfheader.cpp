/*
 * Converts between the raw header bytes of a DBF table and a DbfLayout. LayoutFromDefinitions
 * starts from a caller's definitions and ParseDbfHeader from file bytes; both pass each field
 * through CheckField, store its name in upper case and hand out running offsets that start at 1,
 * behind the delete flag. BuildDbfHeader turns a layout back into bytes and calls StampDbfHeader
 * for the date, record count and index flag, which can also be patched alone into an existing
 * header.
 */
#include "dbfheader.h"

#include "error.h"

#include "base/byteorder.h"

#include <cstring>
#include <ctime>

namespace xbase {

namespace {

using byteorder::GetLe16;
using byteorder::GetLe32;
using byteorder::PutLe16;
using byteorder::PutLe32;

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool SameName(std::string_view a, std::string_view b)
{
    // Equal sizes must be settled first, because the loop indexes b with positions of a.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

// Checks one field definition; returns an empty text when it is good.
std::string CheckField(const FieldDef &f)
{
    if (f.name.empty() || f.name.size() > 10)
        return "a field name must have 1 to 10 characters";
    for (char c : f.name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                || c == '_';
        if (!ok)
            return "a field name may hold only letters, digits and '_'";
    }
    switch (f.type) {
    case 'C':
        if (f.length < 1 || f.length > 254)
            return "a character field is 1 to 254 characters wide";
        if (f.decimals != 0)
            return "a character field has no decimals";
        break;
    case 'D':
        if (f.length != 8 || f.decimals != 0)
            return "a date field is 8 wide with no decimals";
        break;
    case 'L':
        if (f.length != 1 || f.decimals != 0)
            return "a logical field is 1 wide with no decimals";
        break;
    case 'N':
    case 'F':
        if (f.length < 1 || f.length > 20)
            return "a numeric field is 1 to 20 wide";
        // One digit and the point need two places: width 8 allows up to 6 decimals, while widths 1
        // and 2 allow none.
        if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.length - 2))
            return "a numeric field's decimals must leave room for the digits and the point";
        break;
    default:
        return std::string("field type '") + f.type + "' is not supported (C, D, L, N)";
    }
    return {};
}

} // namespace

int DbfLayout::fieldIndex(std::string_view name) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (SameName(fields[i].name, name))
            return static_cast<int>(i);
    return -1;
}

DbfLayout LayoutFromDefinitions(const std::vector<FieldDef> &definitions)
{
    if (definitions.empty() || definitions.size() > kMaxFields)
        throw Error("A table needs 1 to 255 fields.");
    DbfLayout layout;
    int offset = 1;
    for (const FieldDef &def : definitions) {
        std::string problem = CheckField(def);
        if (!problem.empty())
            throw Error("Field \"" + def.name + "\": " + problem + ".");
        Field f;
        static_cast<FieldDef &>(f) = def;
        for (char &c : f.name)
            c = Upper(c);
        // The layout holds only the fields before this one, so any match is a repeat, even when
        // the two names differ in case.
        if (layout.fieldIndex(f.name) >= 0)
            throw Error("Field \"" + def.name + "\" is defined twice.");
        // Widths 10 and 5 give offsets 1 and 11 and a record length of 16.
        f.offset = offset;
        offset += f.length;
        layout.fields.push_back(f);
    }
    if (offset > 65535)
        throw Error("The record is longer than 65535 bytes.");
    layout.recordLength = static_cast<uint16_t>(offset);
    // Three fields give 32 + 96 + 2 = 130 bytes, the last two being the end mark and the pad byte.
    layout.headerLength = static_cast<uint16_t>(32 + 32 * definitions.size() + 2);
    return layout;
}

DbfLayout ParseDbfHeader(const std::string &fileName, const uint8_t *header, size_t headerBytes,
                         uint64_t fileSize)
{
    auto damaged = [&](const std::string &why) {
        return Error("The table \"" + fileName + "\" is damaged: " + why + ".",
                     Error::Kind::DamagedTable);
    };
    if (headerBytes < 32 || fileSize < 32)
        throw damaged("the file is shorter than a table header");
    DbfLayout layout;
    layout.version = header[0];
    switch (layout.version) {
    case 0x03:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x83:
    case 0x8B:
    case 0xF5:
        break;
    default:
        throw damaged("it is not a DBF table (unknown version byte)");
    }
    layout.recordCount = GetLe32(header + 4);
    layout.headerLength = GetLe16(header + 8);
    layout.recordLength = GetLe16(header + 10);
    layout.hasStructuralIndex = (header[28] & 0x01) != 0;
    layout.codePage = header[29];
    // The least length is 32 fixed bytes plus the end mark. The upper bound also keeps the
    // subtraction in the last error message below from wrapping around.
    if (layout.headerLength < 33 || layout.headerLength > fileSize)
        throw damaged("the header length is out of range");
    if (layout.recordLength < 2)
        throw damaged("the record length is out of range");

    // Descriptors are read only where the supplied bytes and the declared header overlap.
    size_t limit = std::min<size_t>(headerBytes, layout.headerLength);
    int offset = 1;
    size_t pos = 32;
    for (;;) {
        if (pos >= limit)
            throw damaged("the field descriptors have no end mark");
        // The mark is one byte long and may be the last one within the limit, so it is tested
        // before a full descriptor is demanded.
        if (header[pos] == 0x0D)
            break;
        if (pos + 32 > limit)
            throw damaged("a field descriptor is cut short");
        const uint8_t *d = header + pos;
        Field f;
        size_t nameLength = 0;
        // A name that fills all 11 bytes without a zero is taken whole and then refused by
        // CheckField.
        while (nameLength < 11 && d[nameLength] != 0)
            ++nameLength;
        f.name.assign(reinterpret_cast<const char *>(d), nameLength);
        f.type = static_cast<char>(d[11]);
        f.length = d[16];
        f.decimals = d[17];
        // This comes before CheckField, which would refuse 'M' with its general message about
        // unsupported types.
        if (f.type == 'M')
            throw damaged("field \"" + f.name
                          + "\" is a memo field, which this program does not read");
        std::string problem = CheckField(f);
        if (!problem.empty())
            throw damaged("field " + std::to_string(layout.fields.size() + 1) + " (\"" + f.name
                          + "\"): " + problem);
        for (char &c : f.name)
            c = Upper(c);
        f.offset = offset;
        offset += f.length;
        layout.fields.push_back(f);
        if (layout.fields.size() > kMaxFields)
            throw damaged("it has too many fields");
        pos += 32;
    }
    if (layout.fields.empty())
        throw damaged("it has no fields");
    // By now offset is 1 plus the sum of all widths, which is the record length with its delete
    // flag.
    if (offset != layout.recordLength)
        throw damaged("the record length does not match the fields");
    // The product can exceed 32 bits, so it is computed in 64. Ten records of 16 bytes behind a
    // 130-byte header need 290 bytes; a longer file is accepted.
    uint64_t needed =
            uint64_t(layout.headerLength) + uint64_t(layout.recordCount) * layout.recordLength;
    if (needed > fileSize)
        throw damaged("the header counts " + std::to_string(layout.recordCount)
                      + " records but the file holds only "
                      + std::to_string((fileSize - layout.headerLength) / layout.recordLength));
    return layout;
}

void StampDbfHeader(uint8_t *first32, uint32_t recordCount, bool hasStructuralIndex)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so the year 2024 arrives as 124 and is stored as
    // 24.
    first32[1] = static_cast<uint8_t>(local.tm_year % 100);
    first32[2] = static_cast<uint8_t>(local.tm_mon + 1);
    first32[3] = static_cast<uint8_t>(local.tm_mday);
    PutLe32(first32 + 4, recordCount);
    if (hasStructuralIndex)
        first32[28] |= 0x01;
    else
        first32[28] &= static_cast<uint8_t>(~0x01);
}

// headerLength must cover the descriptors and the end mark, which holds for layouts from both
// LayoutFromDefinitions and ParseDbfHeader. Bytes not written here stay zero.
std::vector<uint8_t> BuildDbfHeader(const DbfLayout &layout)
{
    std::vector<uint8_t> h(layout.headerLength, 0);
    h[0] = layout.version;
    PutLe16(&h[8], layout.headerLength);
    PutLe16(&h[10], layout.recordLength);
    h[29] = layout.codePage;
    StampDbfHeader(h.data(), layout.recordCount, layout.hasStructuralIndex);
    size_t pos = 32;
    for (const Field &f : layout.fields) {
        // At most 10 of the 11 name bytes are filled, so a zero always ends the name.
        std::memcpy(&h[pos], f.name.data(), std::min<size_t>(f.name.size(), 10));
        h[pos + 11] = static_cast<uint8_t>(f.type);
        h[pos + 16] = static_cast<uint8_t>(f.length);
        h[pos + 17] = static_cast<uint8_t>(f.decimals);
        pos += 32;
    }
    h[pos] = 0x0D;
    return h;
}

} // namespace xbase
