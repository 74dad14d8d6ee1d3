/*
 * Gathers log lines through a sink that sorts them into errors and information under a mutex;
 * readers get copies.
 */
#include "support/LogCapture.h"

#include "engine/core/Log.h"

namespace rs::testing {

LogCapture::LogCapture() {
    Log::SetQuiet(true);
    id_ = Log::AddSink([this](bool isError, std::string_view line) {
        std::lock_guard lock(mutex_);
        (isError ? errors_ : infos_).emplace_back(line);
    });
}

// The sink holds `this`, so it has to be removed before the members it writes to are destroyed.
LogCapture::~LogCapture() {
    Log::RemoveSink(id_);
    Log::SetQuiet(false);
}

std::vector<std::string> LogCapture::Errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

std::vector<std::string> LogCapture::All() const {
    std::lock_guard lock(mutex_);
    auto all = infos_;
    all.insert(all.end(), errors_.begin(), errors_.end());
    return all;
}

// Takes no lock itself: Errors() does, and std::mutex must not be locked twice by one thread.
std::string LogCapture::ErrorText() const {
    std::string text;
    for (const auto& line : Errors())
        text += line + "\n";
    return text;
}

// A line holding `text` twice still counts once.
std::size_t CountLines(const std::vector<std::string>& lines, const std::string& text) {
    std::size_t n = 0;
    for (const auto& line : lines)
        n += line.find(text) != std::string::npos;
    return n;
}

} // namespace rs::testing
