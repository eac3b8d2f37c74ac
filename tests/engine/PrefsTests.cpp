/*
 * Checks a settings file of integers and strings, and the choice of folders for settings and
 * cache. The Prefs tests work in temporary folders, change values through one Prefs object and
 * read them back through another on the same path, which sees just what Flush wrote. Slurp and
 * Write go around Prefs to compare or plant raw bytes. The folder test changes environment
 * variables of the whole process and puts them back before it checks the results.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/DataDirs.h"
#include "engine/core/Prefs.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the content of the file. The stream closes on return, so the text is on hand for a
// Prefs built next.
void Write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

TEST(Prefs, RoundTripThroughFlush) {
    testsupport::TempDir dir{"engine-test"};
    const auto file = dir.Path() / Prefs::kFileName;
    {
        // This object is gone before the file is read again, and its destructor must not save:
        // "unflushed" has to be missing below.
        Prefs prefs(file);
        EXPECT_EQ(prefs.GetInt("sound", 1), 1);
        prefs.SetInt("sound", 0);
        // The smallest int is written as a difference because 2147483648 does not fit an int, so
        // the plain negative literal would have a wider type.
        prefs.SetInt("session", -2147483647 - 1);
        // A two-byte UTF-8 letter, quotes and a line break check the escaping in the JSON text.
        prefs.SetString("_un", "Ren\xC3\xA9 \"quoted\"\n");
        // An empty string is a value of its own: HasKey finds it after reloading.
        prefs.SetString("gid", "");
        EXPECT_TRUE(prefs.Flush());
        prefs.SetInt("unflushed", 3);   // never written
    }
    Prefs again(file);
    EXPECT_EQ(again.GetInt("sound", 1), 0);
    EXPECT_EQ(again.GetInt("session"), -2147483647 - 1);
    EXPECT_EQ(again.GetString("_un"), "Ren\xC3\xA9 \"quoted\"\n");
    EXPECT_TRUE(again.HasKey("gid"));
    EXPECT_FALSE(again.HasKey("unflushed"));
    EXPECT_FALSE(again.Dirty());
}

TEST(Prefs, TypesDoNotMixAndDeletesPersist) {
    testsupport::TempDir dir{"engine-test"};
    const auto file = dir.Path() / Prefs::kFileName;
    Prefs prefs(file);
    prefs.SetString("music", "1");
    EXPECT_EQ(prefs.GetInt("music", 7), 7);       // a string is not an int
    prefs.SetInt("music", 1);                     // replaces the string
    // A key holds one value of one type, so the string is gone and the fallback comes back.
    EXPECT_EQ(prefs.GetString("music", "none"), "none");
    EXPECT_EQ(prefs.GetInt("music"), 1);
    prefs.SetInt("vibrate", 1);
    prefs.DeleteKey("vibrate");
    EXPECT_FALSE(prefs.HasKey("vibrate"));
    ASSERT_TRUE(prefs.Flush());
    Prefs again(file);
    EXPECT_FALSE(again.HasKey("vibrate"));
    EXPECT_EQ(again.GetInt("music"), 1);
}

TEST(Prefs, FlushReplacesTheFileAtomically) {
    testsupport::TempDir dir{"engine-test"};
    const auto file = dir.Path() / Prefs::kFileName;
    Prefs prefs(file);
    prefs.SetInt("sound", 1);
    ASSERT_TRUE(prefs.Flush());
    const std::string good = Slurp(file);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

    // The temporary file cannot be made: the flush fails and the old file stays as it was.
    std::filesystem::create_directory(file.string() + ".tmp");
    // With a directory in its place the temporary file cannot be opened for writing.
    prefs.SetInt("sound", 0);
    EXPECT_FALSE(prefs.Flush());
    // The change stays marked as unsaved, so the later Flush writes it without another SetInt.
    EXPECT_TRUE(prefs.Dirty());
    EXPECT_EQ(Slurp(file), good);
    // A fresh object reads the old 1 from disk, while prefs already holds 0 in memory.
    EXPECT_EQ(Prefs(file).GetInt("sound"), 1);

    std::filesystem::remove(file.string() + ".tmp");
    EXPECT_TRUE(prefs.Flush());
    EXPECT_EQ(Prefs(file).GetInt("sound"), 0);
}

TEST(Prefs, CorruptFileIsSetAsideAndDefaultsApply) {
    // A cut object, an empty file, valid JSON that is not an object, and bytes that are not UTF-8
    // all count as corrupt.
    const std::string bad_files[] = {"{\"sound\": 0,", "", "[1, 2]", "\"text\"", "\xFF\xFE garbage"};
    for (const std::string& bad : bad_files) {
        testsupport::TempDir dir{"engine-test"};
        const auto file = dir.Path() / Prefs::kFileName;
        Write(file, bad);
        Prefs prefs(file);
        EXPECT_EQ(prefs.GetInt("sound", 1), 1) << bad;
        EXPECT_FALSE(std::filesystem::exists(file)) << bad;
        // The bad bytes are kept unchanged under another name, which frees the original name for
        // the next Flush.
        EXPECT_EQ(Slurp(file.string() + ".corrupt"), bad);
        prefs.SetInt("sound", 0);
        ASSERT_TRUE(prefs.Flush());
        EXPECT_EQ(Prefs(file).GetInt("sound", 1), 0) << bad;
    }
}

TEST(Prefs, ValuesOfOtherTypesAreDroppedOneByOne) {
    testsupport::TempDir dir{"engine-test"};
    const auto file = dir.Path() / Prefs::kFileName;
    // 9999999999 is above the int limit of 2147483647, 1.5 is not whole, and true is not taken for
    // 1. Each drops just its own key, and the others load.
    Write(file, R"({"sound": 0, "big": 9999999999, "f": 1.5, "list": [1], "name": "x", "t": true})");
    Prefs prefs(file);
    EXPECT_EQ(prefs.GetInt("sound", 1), 0);
    EXPECT_EQ(prefs.GetString("name"), "x");
    for (const char* key : {"big", "f", "list", "t"}) EXPECT_FALSE(prefs.HasKey(key)) << key;
    EXPECT_TRUE(std::filesystem::exists(file));   // not corrupt as a whole
}

TEST(DataDirs, DataDirFlagOrXdgFolders) {
    const auto with_flag = ResolveDataDirs(std::filesystem::path("/tmp/d"));
    EXPECT_EQ(with_flag.config, "/tmp/d");
    EXPECT_EQ(with_flag.cache, "/tmp/d/cache");

    // A null value means the variable is to be unset while the folders are resolved.
    struct Env { const char* name; const char* value; };
    auto run = [](const Env (&env)[3]) {
        std::string saved[3];
        bool had[3];
        for (int i = 0; i < 3; ++i) {
            const char* v = std::getenv(env[i].name);
            had[i] = v != nullptr;
            // The text is copied because a later setenv or unsetenv may invalidate the pointer
            // from getenv.
            if (v) saved[i] = v;
            if (env[i].value) ::setenv(env[i].name, env[i].value, 1);
            else ::unsetenv(env[i].name);
        }
        DataDirs dirs = ResolveDataDirs(std::nullopt);
        // Restores the values, and unsets what was not set before, so that other tests in this
        // process see their usual environment.
        for (int i = 0; i < 3; ++i) {
            if (had[i]) ::setenv(env[i].name, saved[i].c_str(), 1);
            else ::unsetenv(env[i].name);
        }
        return dirs;
    };
    const DataDirs xdg = run({{"XDG_CONFIG_HOME", "/x/conf"}, {"XDG_CACHE_HOME", "/x/cache"}, {"HOME", "/home/u"}});
    EXPECT_EQ(xdg.config, "/x/conf/spades");
    EXPECT_EQ(xdg.cache, "/x/cache/spades");
    // An unset variable and a relative one both fall back to the usual folders below HOME.
    const DataDirs home = run({{"XDG_CONFIG_HOME", nullptr}, {"XDG_CACHE_HOME", "relative"}, {"HOME", "/home/u"}});
    EXPECT_EQ(home.config, "/home/u/.config/spades");
    EXPECT_EQ(home.cache, "/home/u/.cache/spades");   // a relative XDG value is ignored
}

}  // namespace
}  // namespace engine
