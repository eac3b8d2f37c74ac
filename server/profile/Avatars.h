// The built-in avatars players buy with chips: the catalogue (prices) and who owns which (the table
// avatars_owned). An avatar in use is the account's picture reference, its number in decimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/store/Sql.h"

namespace server::profile {

inline constexpr int kAvatarCount = 24;   // the client's avatar pictures "0" .. "23"

// 100 chips for the first avatar, 200 for the second, ...; nullopt for a number outside the catalogue.
std::optional<std::int64_t> AvatarPrice(std::int64_t index);

// Store's thread.
bool CreateAvatarSchema(sql::Db& db);
std::vector<int> OwnedAvatars(sql::Db& db, std::int64_t account_id);   // ascending
bool OwnsAvatar(sql::Db& db, std::int64_t account_id, int index);
bool AddOwnedAvatar(sql::Db& db, std::int64_t account_id, int index);
bool SetPicture(sql::Db& db, std::int64_t account_id, const std::string& picture);

}  // namespace server::profile
