#pragma once
// What the engine logs during a test, kept for the test to read; stderr stays quiet meanwhile.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace rs::testing {

/// Collects log lines while alive; keeps stderr quiet.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> Errors() const;
    /// Every line, the information lines first.
    std::vector<std::string> All() const;
    /// The error lines, one a line, for a failure message.
    std::string ErrorText() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> errors_, infos_;
    int id_ = 0;
};

/// How many of `lines` contain `text`.
std::size_t CountLines(const std::vector<std::string>& lines, const std::string& text);

} // namespace rs::testing
