/*
 * Computes avatar prices by formula and keeps ownership as one row per account and avatar. The
 * picture in use is stored apart from that, in accounts, and SetPicture does not look at
 * ownership: callers must settle first whether the account may use the picture.
 */
#include "server/profile/Avatars.h"

#include "server/store/Sql.h"

namespace server::profile {

std::optional<std::int64_t> AvatarPrice(std::int64_t index) {
    if (index < 0 || index >= kAvatarCount) return std::nullopt;
    return 100 * (index + 1);
}

bool CreateAvatarSchema(sql::Db& db) {
    return sql::ExecSchema(db, R"sql(
CREATE TABLE IF NOT EXISTS avatars_owned(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  avatar INTEGER NOT NULL,
  PRIMARY KEY(account_id, avatar)) WITHOUT ROWID;
)sql");
}

std::vector<int> OwnedAvatars(sql::Db& db, std::int64_t account_id) {
    std::vector<int> owned;
    sql::Statement st(db, "SELECT avatar FROM avatars_owned WHERE account_id = ? ORDER BY avatar");
    st.Bind(1, account_id);
    while (st.Row()) owned.push_back(static_cast<int>(st.Int(0)));
    return owned;
}

bool OwnsAvatar(sql::Db& db, std::int64_t account_id, int index) {
    sql::Statement st(db, "SELECT 1 FROM avatars_owned WHERE account_id = ? AND avatar = ?");
    st.Bind(1, account_id).Bind(2, static_cast<std::int64_t>(index));
    return st.Row();
}

// A pair already stored conflicts with the primary key, and the insert has no clause to ignore
// that.
bool AddOwnedAvatar(sql::Db& db, std::int64_t account_id, int index) {
    sql::Statement st(db, "INSERT INTO avatars_owned(account_id, avatar) VALUES(?, ?)");
    st.Bind(1, account_id).Bind(2, static_cast<std::int64_t>(index));
    return st.Run();
}

bool SetPicture(sql::Db& db, std::int64_t account_id, const std::string& picture) {
    sql::Statement st(db, "UPDATE accounts SET picture = ? WHERE id = ?");
    st.Bind(1, picture).Bind(2, account_id);
    // An UPDATE that matches no row is no error in SQL; the count turns an unknown account id into
    // false.
    return st.Run() && st.Changes() == 1;
}

}  // namespace server::profile
