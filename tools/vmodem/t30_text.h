// Plain-language descriptions of T.30 control frames, so that the printed trace of a call shows
// what each side offered and chose (speeds, resolution, width) and why a call may have failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vmodem {

// msg is a whole frame as T.30 passes it: address FF, control, FCF, FIF. Bits of the FIF are in
// line order (T.30 bit k is bit (k-1)%8 of FIF byte (k-1)/8).
std::string describeFrame(const uint8_t *msg, size_t length);

// The DIS/DTC capability or DCS setting of the data signalling rate (T.30 bits 11 to 14).
std::string describeRate(uint8_t fcf, uint8_t rateBits);

} // namespace vmodem
