#include "editor/MyLevels.h"

#include "engine/core/World.h"

namespace rs::editor {

std::vector<MyLevel> ListMyLevels() {
    return {};
}

std::string SaveMyLevel(const Json&, const std::string& id) {
    return id;
}

std::optional<Json> LoadMyLevel(const std::string&, std::string* error) {
    if (error) *error = "not saved";
    return std::nullopt;
}

bool DeleteMyLevel(const std::string&) {
    return false;
}

bool IsProven(const Json&) {
    return false;
}

std::optional<std::string> ShareCode(const Json&, std::string* error) {
    if (error) *error = "not proven";
    return std::nullopt;
}

std::optional<Json> ImportCode(const std::string&, std::string* error) {
    if (error) *error = "not a level code";
    return std::nullopt;
}

bool ExportFile(const Json&, const std::filesystem::path&, std::string* error) {
    if (error) *error = "not proven";
    return false;
}

std::optional<Json> ImportFile(const std::filesystem::path&, std::string* error) {
    if (error) *error = "not a level file";
    return std::nullopt;
}

std::string RegisterMyLevelScene(World&, const std::string& id, const Json&) {
    return "my/" + id;
}

} // namespace rs::editor
