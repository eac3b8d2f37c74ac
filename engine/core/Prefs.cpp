/*
 * Keeps a small store of ints and strings in a map, filled from a JSON file when the object is
 * built and written back as a whole by Flush. Reads and setters work on the map alone, and a
 * setter marks the store dirty just when something really changes, so Flush can skip the disk
 * otherwise. Load leaves the dirty flag alone: entries it drops stay in the file until a later
 * change is flushed. The file-replacing function stands apart from the class and can be called for
 * other files too.
 */
#include "engine/core/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

namespace engine {
namespace {

// Loops because write may accept fewer bytes than it was given. Empty data makes no call and
// counts as success. On false, errno still holds the reason for the caller to log.
bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal came before any byte was taken, so the position is still right and the same
            // call is repeated.
            if (errno == EINTR) continue;
            return false;
        }
        // With 10 bytes left and 4 accepted, the pointer moves on by 4 and 6 remain for the next
        // round.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void SyncFolder(const std::filesystem::path& folder) {
    // A bare file name such as "prefs.json" has an empty parent path, which stands for the current
    // folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);   // makes the rename itself durable; failure here loses nothing already written
    ::close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::filesystem::path& file, const std::string& contents) {
    // The temporary file lies beside the target because rename cannot cross file systems. The name
    // is fixed, so two writers of the same file at once would share it.
    const std::filesystem::path tmp = file.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        spdlog::error("cannot write {}: {}", tmp.string(), std::strerror(errno));
        return false;
    }
    // The data must reach the disk before the rename. Otherwise a crash could leave the final name
    // pointing at incomplete contents.
    const bool written = WriteAll(fd, contents) && ::fsync(fd) == 0;
    // close may overwrite errno, so the reason for the failure is kept first.
    const int saved_errno = errno;
    ::close(fd);
    if (!written) {
        spdlog::error("cannot write {}: {}", tmp.string(), std::strerror(saved_errno));
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        spdlog::error("cannot replace {}: {}", file.string(), std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFolder(file.parent_path());
    return true;
}

Prefs::Prefs(std::filesystem::path file) : file_(std::move(file)) { Load(); }

void Prefs::Load() {
    values_.clear();
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as missing and
    // gives an empty store.
    if (!std::filesystem::exists(file_, ec)) return;
    if (!std::filesystem::is_regular_file(file_, ec)) {
        spdlog::error("preferences path {} is not a file; using defaults", file_.string());
        return;
    }
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        spdlog::error("cannot read preferences {}; using defaults", file_.string());
        return;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // With exceptions off, bad JSON comes back as a discarded value, which the next check catches
    // together with valid JSON that is no object, such as a list.
    const nlohmann::json doc = nlohmann::json::parse(buffer.str(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        const std::filesystem::path aside = file_.string() + ".corrupt";
        // Moving the file away keeps its contents from being overwritten by the next Flush. If the
        // move fails, the file stays in place and that Flush replaces it.
        std::filesystem::rename(file_, aside, ec);
        spdlog::warn("preferences file {} is unreadable; moved to {}{}; using defaults", file_.string(),
                     aside.string(), ec ? " (move failed: " + ec.message() + ")" : "");
        return;
    }
    for (const auto& [key, value] : doc.items()) {
        if (value.is_number_integer()) {
            const auto v = value.get<long long>();
            // The check comes before the narrowing cast: 3000000000 fits a long long but not an
            // int, so it falls through to the warning below.
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
                values_[key] = static_cast<int>(v);
                continue;
            }
        } else if (value.is_string()) {
            values_[key] = value.get<std::string>();
            continue;
        }
        // Also reached by booleans, null, nested values and numbers written with a fraction, such
        // as 12.0.
        spdlog::warn("preference '{}' holds {} (not an int or string); dropped", key, value.dump());
    }
}

int Prefs::GetInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const int* v = std::get_if<int>(&it->second)) return *v;
    return fallback;
}

void Prefs::SetInt(const std::string& key, int value) {
    auto it = values_.find(key);
    // The type is tested first because std::get throws on the wrong one. Storing 5 over the string
    // "5" therefore counts as a change, while storing 5 over 5 does not.
    if (it != values_.end() && std::holds_alternative<int>(it->second) && std::get<int>(it->second) == value) return;
    values_[key] = value;
    dirty_ = true;
}

std::string Prefs::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
    return fallback;
}

void Prefs::SetString(const std::string& key, std::string value) {
    auto it = values_.find(key);
    if (it != values_.end() && std::holds_alternative<std::string>(it->second) &&
        std::get<std::string>(it->second) == value) {
        return;
    }
    values_[key] = std::move(value);
    dirty_ = true;
}

bool Prefs::HasKey(const std::string& key) const { return values_.count(key) != 0; }

void Prefs::DeleteKey(const std::string& key) {
    if (values_.erase(key) != 0) dirty_ = true;
}

void Prefs::DeleteAll() {
    // Has to be tested before the clear, after which the map is empty in either case.
    if (!values_.empty()) dirty_ = true;
    values_.clear();
}

bool Prefs::Flush() {
    if (!dirty_) return true;
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        if (const int* v = std::get_if<int>(&value)) doc[key] = *v;
        else doc[key] = std::get<std::string>(value);
    }
    std::error_code ec;
    // The error code is not examined here: if the folder is still missing, opening the temporary
    // file fails and that is logged.
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    // Invalid UTF-8 in a stored string is written with replacement characters rather than failing the flush.
    const std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // The dirty flag stays set on failure, so the next Flush tries again.
    if (!WriteFileAtomically(file_, text)) return false;
    dirty_ = false;
    return true;
}

}  // namespace engine
