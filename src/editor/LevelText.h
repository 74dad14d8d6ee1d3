#pragma once
// Where in a level's text a problem is: the line of a top-level field or of one of its objects,
// so that a refused file says where to look, as a text editor counts lines.
#include "engine/core/Registry.h"

#include <string>

namespace rs::editor {

/// "line N: " of the top-level field `key` in `text`; empty when the text has no such field or
/// is all on one line (a share code), where a line says nothing.
std::string LineOf(const std::string& text, const std::string& key);

/// A content reader's message about the level checked as `scene` ("scene my/x: Rope: field
/// ..."), told as `display` sees it: "<display>: line N: Rope: field ...", or, for a level on one
/// line, "<display>: object 3 \"Rope\": field ...".
std::string WithLine(const std::string& message, const std::string& scene, const std::string& display,
                     const Json& level, const std::string& text);

/// Why `text` is no JSON, with the parser's line and column.
std::string JsonErrorOf(const std::string& text);

} // namespace rs::editor
