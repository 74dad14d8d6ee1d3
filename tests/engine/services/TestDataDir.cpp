// Where the game keeps the player's files when nothing chose a folder: below the home folder,
// made as needed, but never the home folder itself.
#include "engine/services/Paths.h"
#include "engine/services/PreferenceStore.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace rs {
namespace {

/// Sets (or unsets) an environment variable for the test and puts it back afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataDirTest, AHomeThatIsNotThereIsNeverMadeAndProgressStaysInMemory) {
    testing::TempDir dir;
    struct Case {
        const char* what;
        std::filesystem::path home;
        bool made; // the data folder is made below it
    };
    testing::WriteFile(dir / "a-file", "not a folder");
    const Case cases[] = {
        {"a home that is there", dir / "home", true},
        {"a home that is not there", dir / "nonexistent" / "deeper", false},
        {"a home that is a file", dir / "a-file", false},
    };
    std::filesystem::create_directories(dir / "home");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv home("HOME", c.home.string());
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        testing::LogCapture log;
        paths::ClearDataDir();
        prefs::Close();
        const std::filesystem::path data = paths::DataDir();
        EXPECT_EQ(data.string().rfind(c.home.string(), 0), 0u) << data;
        EXPECT_EQ(std::filesystem::is_directory(data), c.made) << data;
        prefs::SetInt("currentLevel", 3);
        EXPECT_EQ(prefs::GetInt("currentLevel", 0), 3);
        EXPECT_EQ(prefs::Current()->IsPersistent(), c.made);
        {
            // The art cache keeps to the same rule: below a home that is there, else nowhere.
            ScopedEnv cacheHome("XDG_CACHE_HOME", std::nullopt);
            const std::filesystem::path cache = paths::CacheDir();
            if (c.made)
                EXPECT_EQ(cache, c.home / ".cache" / "ropeshot");
            else
                EXPECT_TRUE(cache.empty()) << cache;
        }
        EXPECT_EQ(testing::CountLines(log.Errors(), "the home folder " + c.home.string() + " does not exist"),
                  c.made ? 0u : 1u)
            << log.ErrorText();
        prefs::Close();
        paths::ClearDataDir();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "nonexistent"));
    EXPECT_EQ(testing::ReadFile(dir / "a-file"), "not a folder");
}

} // namespace
} // namespace rs
