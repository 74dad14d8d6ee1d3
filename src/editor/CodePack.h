#pragma once
// The packing of a share code's level text: a small LZ77 over a fixed dictionary of the content
// format's common text (field names, template paths, the shape of a level), so that a code a
// player pastes into a message is a few hundred characters rather than a thousand and more.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rs::editor {

/// The packed bytes of a text; UnpackCode(PackCode(t), n) gives `t` back for any n >= t.size().
std::string PackCode(std::string_view text);

/// The text packed bytes carry, never longer than `limit`. Packed bytes come from outside: every
/// length and distance is checked before it is used, and the work is bounded by the input and
/// `limit`. Nullopt, with what is wrong in `error`, for bytes PackCode never gives.
std::optional<std::string> UnpackCode(std::string_view packed, std::size_t limit,
                                      std::string* error = nullptr);

} // namespace rs::editor
