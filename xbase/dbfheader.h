#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

// One column of a table as the caller defines it: name (at most 10 characters), type letter
// C, D, L or N, width and decimal places.
struct FieldDef
{
    std::string name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
};

// A field of an open table: its definition and where its bytes sit in the record buffer
// (offset 0 is the delete flag).
struct Field : FieldDef
{
    int offset = 0;
};

// What the 32-byte header and the field descriptors of a DBF file say.
struct DbfLayout
{
    uint8_t version = 0x03;
    uint32_t recordCount = 0;
    uint16_t headerLength = 0;
    uint16_t recordLength = 0;
    bool hasStructuralIndex = false; // header byte 28, bit 0x01
    uint8_t codePage = 0;
    std::vector<Field> fields;

    // Case-blind lookup; -1 when there is no such field.
    int fieldIndex(std::string_view name) const;
};

constexpr uint8_t kDbfEof = 0x1A;
constexpr uint8_t kLiveFlag = 0x20;
constexpr uint8_t kDeletedFlag = 0x2A;
constexpr size_t kMaxFields = 255;

// Checks the definitions of a new table and lays them out; throws Error naming the bad field.
DbfLayout LayoutFromDefinitions(const std::vector<FieldDef> &definitions);

// Parses a header read from a file of fileSize bytes. header holds at least the first 32 bytes
// and as much of the descriptor area as the file has. Throws Error (DamagedTable) naming
// fileName when the header is short, a field descriptor is bad, the record length does not
// match the fields, or the record count goes beyond the end of the file.
DbfLayout ParseDbfHeader(const std::string &fileName, const uint8_t *header, size_t headerBytes,
                         uint64_t fileSize);

// The full header (descriptors, 0x0D and one pad byte) for a layout, stamped with today's date.
std::vector<uint8_t> BuildDbfHeader(const DbfLayout &layout);
// Patches the date, record count and index flag into the first 32 bytes of a header.
void StampDbfHeader(uint8_t *first32, uint32_t recordCount, bool hasStructuralIndex);

} // namespace xbase
