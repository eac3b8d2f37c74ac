#pragma once
// Key-value preferences: ints and strings, kept in memory and written by Flush().
//
// The file is one JSON object ("key": 12 or "key": "text") at `file`, written atomically: a temporary file
// beside it, fsync, rename over the old one, fsync of the folder. A file that is not such an object is moved
// aside to "<file>.corrupt" with a log line and the store starts empty; single values of another type are
// dropped with a log line. Nothing here throws. Changes not flushed are lost when the store goes.

#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace engine {

class Prefs {
public:
    explicit Prefs(std::filesystem::path file);   // loads it at once (a missing file is an empty store)

    int GetInt(const std::string& key, int fallback = 0) const;            // fallback when absent or a string
    void SetInt(const std::string& key, int value);
    std::string GetString(const std::string& key, const std::string& fallback = "") const;   // fallback when absent or an int
    void SetString(const std::string& key, std::string value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();
    bool Flush();                                  // writes when changed since the last flush; false on failure (logged)
    bool Dirty() const { return dirty_; }
    const std::filesystem::path& File() const { return file_; }

    static constexpr const char* kFileName = "prefs.json";   // the file's name in the config folder

private:
    void Load();
    std::filesystem::path file_;
    std::map<std::string, std::variant<int, std::string>> values_;
    bool dirty_ = false;
};

// Writes `contents` to `file` atomically (temporary file, fsync, rename, fsync of the folder). Logs and returns
// false on failure; the old file is then untouched.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& contents);

}  // namespace engine
