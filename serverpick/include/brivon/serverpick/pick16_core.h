// The GUI-free rules of the 16-bit build's smaller dialog (srvpick16).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brivon::serverpick {

// What "&Computer:" starts with: "\\" and the initial name in capitals (backslashes it already
// has are not doubled).
std::string prefill16(std::string_view initial);

// OK: "\\" goes in front of a name without one; the name is cut to the caller's capacity (*length
// bytes, terminator included) and stored with its length without terminator in *length. Returns
// the check box state (0 or 1); kCancelled for an empty field, kSetupFailed without a buffer.
std::uint32_t finish_ok16(std::string_view field, bool save_default, char* buffer, std::uint32_t* length);

}  // namespace brivon::serverpick
