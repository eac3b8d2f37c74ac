/*
 * Keeps the accounts, their chips, the pots of running games and a ledger of chip movements, on
 * SQLite or PostgreSQL. Public operations take mutex_ and hand their work to Retrying as a lambda;
 * those that change several rows open a Transaction there, and an early return rolls it back. A
 * pot is opened, filled by boots and house stakes, then closed by a settlement or a refund that
 * empties it. Balance or pot changes and their ledger rows share one transaction, which lets the
 * integrity check and the summary compare them.
 */
#include "server/store/Store.h"

#include "server/store/Hex.h"
#include "server/store/PostgresDb.h"
#include "server/store/Sql.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <ctime>
#include <random>
#include <thread>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace server {

namespace {

// The CHECKs back up the code: a balance or pot cannot go below zero, and a ledger row needs a
// positive amount, which is why zero boots, stakes and shares are skipped before AddLedger. The
// ledger table comes last because it refers to the other two.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  external_id TEXT NOT NULL,
  name TEXT NOT NULL,
  email TEXT NOT NULL DEFAULT '',
  picture TEXT NOT NULL DEFAULT '',
  chips INTEGER NOT NULL CHECK (chips >= 0),
  token_hash BLOB,
  created INTEGER NOT NULL,
  last_login INTEGER NOT NULL,
  UNIQUE(kind, external_id));
CREATE INDEX IF NOT EXISTS accounts_token ON accounts(token_hash);
CREATE TABLE IF NOT EXISTS pots(
  id INTEGER PRIMARY KEY,
  table_id TEXT NOT NULL,
  amount INTEGER NOT NULL CHECK (amount >= 0),
  open INTEGER NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS ledger(
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL,
  account_id INTEGER REFERENCES accounts(id),
  pot_id INTEGER REFERENCES pots(id),
  amount INTEGER NOT NULL CHECK (amount > 0),
  reason TEXT NOT NULL,
  created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS ledger_pot ON ledger(pot_id);
)sql";

// Ledger kinds. Chips enter from outside through the first group and leave through the second; the rest
// move between balances and pots ('boot', 'payout', 'refund'), except 'forfeit', which moves nothing: it
// names the boot a leaver left in a running game's pot, so that a refund gives it to the house. 'shop_order' and
// 'withdrawal' (server/economy) are chips a player spent on a prize or exchanged for money: they leave the game.
constexpr const char* kGrantKinds = "('grant','bonus','purchase','house_stake')";
// 'spend': chips a player spent on something the server sells (avatars, gifts).
constexpr const char* kSinkKinds = "('house_take','house_refund','shop_order','withdrawal','spend')";

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Gives nullopt when more than the 64 bytes of the buffer are asked for or when RAND_bytes fails;
// LogIn then gives up instead of issuing a token or id.
std::optional<std::string> RandomHex(std::size_t bytes) {
    std::array<unsigned char, 64> buffer{};
    if (bytes > buffer.size() || RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1) return std::nullopt;
    return Hex(buffer.data(), bytes);
}

// The result is the raw 32-byte SHA-256 digest, not text. It may contain zero bytes, so it is
// bound as a BLOB or turned into hex first. A failed digest gives an empty string.
std::string TokenHash(const std::string& token) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(token.data(), token.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

// Owner-only permissions for the database and its WAL files, created that way when new (SQLite gives
// the -wal and -shm files the database file's mode).
bool OwnerOnly(const std::string& path, std::string* error) {
    // An in-memory database has no file, and a `file:` URI is not a plain path; opening either
    // name here would create a stray file.
    if (path.empty() || path == ":memory:" || path.starts_with("file:")) return true;
    // Creating the file here, before SQLite opens it, means it never exists with a wider mode.
    // Without O_TRUNC an existing database keeps its contents.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Only the owner's bits survive the mask: 0644 has group and other bits set and becomes 0600,
    // while 0600 is left alone.
    const bool ok = ::fstat(fd, &st) == 0 && ((st.st_mode & 077) == 0 || ::fchmod(fd, st.st_mode & 0700) == 0);
    if (!ok) *error = path + ": cannot make it private: " + std::strerror(errno);
    ::close(fd);
    // Side files left by an earlier run have modes of their own, so they are narrowed separately;
    // missing ones are passed over.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string side = path + suffix;
        if (::stat(side.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(side.c_str(), st.st_mode & 0700);
    }
    return ok;
}

using sql::Exec;
using sql::Statement;
using sql::Transaction;

// Writes one ledger row and touches no balance or pot; the caller changes those in the same
// transaction. An id of 0 means no account or no pot and is stored as NULL, because a 0 would
// break the foreign key.
bool AddLedger(sql::Db& db, const char* kind, std::int64_t account_id, std::int64_t pot_id, std::int64_t amount,
               const std::string& reason) {
    Statement st(db, "INSERT INTO ledger(kind, account_id, pot_id, amount, reason, created) VALUES(?,?,?,?,?,?)");
    st.Bind(1, std::string(kind));
    if (account_id > 0) {
        st.Bind(2, account_id);
    } else {
        st.BindNull(2);
    }
    if (pot_id > 0) {
        st.Bind(3, pot_id);
    } else {
        st.BindNull(3);
    }
    st.Bind(4, amount).Bind(5, reason).Bind(6, Now());
    return st.Run();
}

bool AddChips(sql::Db& db, std::int64_t account_id, std::int64_t amount) {
    Statement st(db, "UPDATE accounts SET chips = chips + ? WHERE id = ?");
    st.Bind(1, amount).Bind(2, account_id);
    // An UPDATE that matches no row still succeeds, so the change count is what turns an unknown
    // account into a failure.
    return st.Run() && st.Changes() == 1;
}

bool AddToPot(sql::Db& db, std::int64_t pot_id, std::int64_t amount) {
    // The `open = 1` condition keeps chips out of a pot that was already settled or refunded; the
    // change count then reports the failure.
    Statement st(db, "UPDATE pots SET amount = amount + ? WHERE id = ? AND open = 1");
    st.Bind(1, amount).Bind(2, pot_id);
    return st.Run() && st.Changes() == 1;
}

// What open pot `pot_id` holds; nullopt when there is no such open pot.
std::optional<std::int64_t> OpenPotAmount(sql::Db& db, std::int64_t pot_id) {
    Statement st(db, "SELECT amount FROM pots WHERE id = ? AND open = 1");
    st.Bind(1, pot_id);
    if (st.Step() != Statement::kRow) return std::nullopt;
    return st.Int(0);
}

// Returns what was paid into open pot `pot_id`, which holds `amount`: each boot to its payer ("refund"), each
// house stake as a sink ("house_refund") and, with `forfeits_stay`, a boot its payer forfeited by leaving
// to the house ("house_take"). Leaves the pot as it is; the caller closes it in the same transaction.
// False with `error` when the boots and stakes do not add up to the pot or the database refuses.
bool ReturnPaidIn(sql::Db& db, std::int64_t pot_id, std::int64_t amount, bool forfeits_stay, const std::string& reason,
                  std::string* error) {
    // A house stake has no account, and its account_id reads as 0 through the COALESCE below.
    struct Entry {
        std::int64_t account_id, amount;
        bool house, forfeited;
    };
    // The rows are collected before anything is written, because the second loop inserts into the
    // same ledger table this query reads.
    std::vector<Entry> entries;
    std::int64_t paid_in = 0;
    {
        // One 'forfeit' row marks all boots the same account paid into the pot, since EXISTS
        // matches on pot and account, not on a single boot.
        Statement st(db, "SELECT l.kind, COALESCE(l.account_id, 0), l.amount, EXISTS(SELECT 1 FROM ledger f"
                         " WHERE f.pot_id = l.pot_id AND f.account_id = l.account_id AND f.kind = 'forfeit')"
                         " FROM ledger l WHERE l.pot_id = ? AND l.kind IN ('boot', 'house_stake')");
        st.Bind(1, pot_id);
        while (st.Step() == Statement::kRow) {
            const bool house = st.Text(0) == "house_stake";
            entries.push_back({st.Int(1), st.Int(2), house, forfeits_stay && !house && st.Int(3) != 0});
            paid_in += st.Int(2);
        }
    }
    // Compared before any chips move. Boots of 50 and 50 with a stake of 20 must meet a pot of
    // 120; a pot of 100 is refused and nothing is returned.
    if (paid_in != amount) {
        *error = "pot " + std::to_string(pot_id) + " holds " + std::to_string(amount) + " but " +
                 std::to_string(paid_in) + " were paid in";
        return false;
    }
    for (const Entry& e : entries) {
        // Take a boot of 100 from account 1, who left, one of 100 from account 2 and a stake of
        // 100. With forfeits_stay, account 2 gets 100 back and the house gets two rows of 100;
        // without it, both accounts get their 100. The house has no balance, so its chips are only
        // recorded. A forfeited boot keeps the leaver's account id in its row.
        const bool ok = e.forfeited ? AddLedger(db, "house_take", e.account_id, pot_id, e.amount, "forfeited boot, " + reason)
                        : e.house   ? AddLedger(db, "house_refund", 0, pot_id, e.amount, reason)
                                    : AddChips(db, e.account_id, e.amount) &&
                                        AddLedger(db, "refund", e.account_id, pot_id, e.amount, reason);
        if (!ok) {
            *error = db.Error();
            return false;
        }
    }
    return true;
}

// The reverse of LoginKindName; text it does not know reads as guest.
LoginKind KindFromText(const std::string& text) {
    if (text == "fb") return LoginKind::fb;
    if (text == "gmail") return LoginKind::gmail;
    return LoginKind::guest;
}

// Reads through the same connection as the writes, so inside a transaction it sees changes not yet
// committed. CollectBoot and Spend rely on that to report the new balance.
std::optional<Account> ReadAccount(sql::Db& db, std::int64_t account_id) {
    Statement st(db, "SELECT id, public_id, kind, external_id, name, email, picture, chips FROM accounts WHERE id = ?");
    st.Bind(1, account_id);
    if (st.Step() != Statement::kRow) return std::nullopt;
    Account a;
    // Columns are read by position, so this block and the order of the SELECT list must change
    // together.
    a.id = st.Int(0);
    a.public_id = st.Text(1);
    a.kind = KindFromText(st.Text(2));
    a.external_id = st.Text(3);
    a.name = st.Text(4);
    a.email = st.Text(5);
    a.picture = st.Text(6);
    a.chips = st.Int(7);
    return a;
}

}  // namespace

// This text is stored in accounts.kind and is half of the key LogIn searches by. Changing a name
// would cut off the accounts stored under the old one.
std::string_view LoginKindName(LoginKind kind) {
    switch (kind) {
        case LoginKind::guest: return "guest";
        case LoginKind::fb: return "fb";
        case LoginKind::gmail: return "gmail";
    }
    return "guest";
}

// Hex rather than raw bytes, because external_id is a TEXT column. The same id must always give
// the same hash, or LogIn would no longer find the account.
std::string ExternalIdHash(const std::string& external_id) {
    const std::string digest = TokenHash(external_id);
    return Hex(reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
}

namespace {

// Used only while a SQLite store is being opened; OpenSqliteStore then switches to the caller's
// own timeout.
constexpr int kOpenBusyTimeoutMs = 5000;

// What only a PostgreSQL store has: several nodes share it, and each pot names the node that opened it.
constexpr const char* kPostgresOnlySchema = R"sql(
ALTER TABLE pots ADD COLUMN IF NOT EXISTS node TEXT NOT NULL DEFAULT '';
CREATE INDEX IF NOT EXISTS pots_open_node ON pots(node) WHERE open = 1;
)sql";

// Databases written before ids were hashed hold device and social ids in the clear: they are replaced
// by their hashes in one transaction, so that a stop half-way changes nothing. The store's own table
// `store_meta` records that it was done (PRAGMA user_version is left to whoever else may want it).
bool MigrateExternalIds(sql::Db& db, std::string* error) {
    // Created first so that the query for the marker below has a table to read, on a new database
    // too.
    if (!sql::ExecSchema(db, "CREATE TABLE IF NOT EXISTS store_meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL)", error)) {
        return false;
    }
    {
        // This marker keeps the migration from running twice. A second pass would hash the hashes,
        // and no login would match its account again.
        Statement st(db, "SELECT value FROM store_meta WHERE key = 'external_ids_hashed'");
        if (st.Step() == Statement::kRow && st.Int(0) == 1) return true;
    }
    // For SQLite this is a transaction of its own; for PostgreSQL, OpenPostgresStore already holds
    // one and this becomes a savepoint in it.
    Transaction tx(db);
    if (!tx.begun()) {
        *error = db.Error();
        return false;
    }
    // All rows are loaded before the first update, so the table is not changed under a running
    // SELECT. On a new database the list is empty and only the marker gets written.
    std::vector<std::pair<std::int64_t, std::string>> rows;
    {
        Statement st(db, "SELECT id, external_id FROM accounts");
        while (st.Step() == Statement::kRow) rows.emplace_back(st.Int(0), st.Text(1));
    }
    for (const auto& [id, external] : rows) {
        Statement st(db, "UPDATE accounts SET external_id = ? WHERE id = ?");
        st.Bind(1, ExternalIdHash(external)).Bind(2, id);
        if (!st.Run()) {
            *error = db.Error();
            return false;
        }
    }
    // The marker is written in the same transaction as the hashes, so either both are stored or
    // neither is. The conflict clause covers a marker row that exists with another value.
    if (!Exec(db, "INSERT INTO store_meta(key, value) VALUES('external_ids_hashed', 1)"
                  " ON CONFLICT(key) DO UPDATE SET value = excluded.value", error) ||
        !tx.Commit()) {
        // Exec fills in the reason itself but Commit does not, so the connection is asked only
        // when the text is still empty.
        if (error->empty()) *error = db.Error();
        return false;
    }
    return true;
}

std::unique_ptr<sql::Db> OpenSqliteStore(const std::string& path, const StoreOptions& options, std::string* error) {
    // Has to come before OpenSqlite, which would otherwise create a new file with the default
    // mode.
    if (!OwnerOnly(path, error)) return nullptr;
    std::unique_ptr<sql::Db> db = sql::OpenSqlite(path, error);
    if (!db) return nullptr;
    // Opening may wait for a lock held elsewhere; once running, the store's thread retries on its own.
    db->SetBusyTimeout(kOpenBusyTimeoutMs);
    const char* pragmas = options.durable ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
                                          : "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;";
    if (!Exec(*db, pragmas, error) || !Exec(*db, kSchema, error) || !MigrateExternalIds(*db, error)) return nullptr;
    db->SetBusyTimeout(options.busy_timeout_ms);
    return db;
}

// The schema and the migrations in one transaction, under the lock every node takes for its schema.
std::unique_ptr<sql::Db> OpenPostgresStore(const std::string& target, std::string* error) {
    std::unique_ptr<sql::Db> db = sql::OpenPostgres(target, error);
    if (!db) return nullptr;
    // At most six tries, attempts 0 to 5, and only after failures that a new run may cure, such as
    // a serialization conflict with another node that is starting.
    for (int attempt = 0;; ++attempt) {
        error->clear();
        // Begin clears the retry flag of the previous try. The order matters: the PostgreSQL-only
        // schema alters the pots table, and the id migration reads accounts, both created by
        // kSchema.
        if (db->Begin(error) && sql::ExecSchema(*db, kSchema, error) && sql::ExecSchema(*db, kPostgresOnlySchema, error) &&
            sql::ExecSchema(*db, sql::kCommitMarksSchema, error) && MigrateExternalIds(*db, error) && db->Commit(error)) {
            break;
        }
        // The flag outlives the rollback and is cleared only by the next Begin, so it can still be
        // read on the line below.
        db->Rollback();
        if (!db->retry_pending() || attempt >= 5) return nullptr;
    }
    // Only after the loop, because the marks table must be committed before commits start to write
    // tokens into it.
    sql::EnableCommitMarks(*db);
    return db;
}

}  // namespace

Store::Store(std::unique_ptr<sql::Db> db, std::string node) : db_(std::move(db)), node_(std::move(node)) {}

Store::~Store() = default;

std::unique_ptr<Store> Store::Open(const std::string& target, std::string* error, StoreOptions options) {
    std::string ignored;
    // Points a missing `error` at a local string, so the helpers can write through it without a
    // null check. Other methods here do the same.
    if (!error) error = &ignored;
    std::unique_ptr<sql::Db> db =
        sql::IsPostgresTarget(target) ? OpenPostgresStore(target, error) : OpenSqliteStore(target, options, error);
    if (!db) return nullptr;
    return std::unique_ptr<Store>(new Store(std::move(db), options.node));
}

sql::Engine Store::engine() const { return db_->engine(); }

// Finds or creates the account for this kind and id, then gives it a new token. Each account has
// one token_hash, so a login ends the validity of the token before it. `may_create` limits only
// new accounts; known ones can still log in.
std::optional<LoginResult> Store::LogIn(LoginKind kind, const std::string& external_id, const Profile& profile,
                                        std::int64_t starting_chips, std::string* error, bool may_create,
                                        bool* creation_refused) {
    std::string ignored;
    if (!error) error = &ignored;
    // Reset at the start, so that true afterwards means the refusal of a new account and not some
    // other failure.
    if (creation_refused) *creation_refused = false;
    if (external_id.empty()) {
        *error = "no account id";
        return std::nullopt;
    }
    // Drawn outside the lambda, so a repeated attempt stores the hash of the same token. The clear
    // token leaves only through the LoginResult; the database gets its hash.
    const auto token = RandomHex(32);
    if (!token) {
        *error = "no random bytes for a token";
        return std::nullopt;
    }
    const std::string hash = TokenHash(*token);
    const std::string kind_text(LoginKindName(kind));
    const std::string id_hash = ExternalIdHash(external_id);

    std::lock_guard lock(mutex_);
    // The body may run more than once, so account_id and created are declared inside it and start
    // afresh on each run.
    return Retrying([&]() -> std::optional<LoginResult> {
        Transaction tx(*db_);
        if (!tx.begun()) {
            *error = db_->Error();
            return std::nullopt;
        }
        // 0 stands for "not found"; ids generated by the database start at 1.
        std::int64_t account_id = 0;
        {
            Statement st(*db_, "SELECT id FROM accounts WHERE kind = ? AND external_id = ?");
            st.Bind(1, kind_text).Bind(2, id_hash);
            if (st.Step() == Statement::kRow) account_id = st.Int(0);
        }
        bool created = false;
        if (account_id == 0 && !may_create) {
            *error = "no new account may be created now";
            if (creation_refused) *creation_refused = true;
            return std::nullopt;
        }
        if (account_id == 0) {
            const auto public_id = RandomHex(12);
            if (!public_id) {
                *error = "no random bytes for an id";
                return std::nullopt;
            }
            // The row starts with 0 chips. Starting chips are added below through AddChips and
            // AddLedger, so that the ledger explains the whole balance.
            Statement st(*db_,
                         "INSERT INTO accounts(public_id, kind, external_id, name, email, picture, chips, created, last_login)"
                         " VALUES(?,?,?,?,?,?,0,?,?)");
            st.Bind(1, *public_id).Bind(2, kind_text).Bind(3, id_hash).Bind(4, profile.name).Bind(5, profile.email);
            st.Bind(6, profile.picture).Bind(7, Now()).Bind(8, Now());
            if (!st.Run()) {
                *error = db_->Error();
                return std::nullopt;
            }
            account_id = st.LastInsertId();
            created = true;
            // The default name needs the row id, which exists only after the insert, hence a
            // second statement. Account 7 becomes Guest1007.
            if (profile.name.empty()) {
                Statement name(*db_, "UPDATE accounts SET name = ? WHERE id = ?");
                name.Bind(1, "Guest" + std::to_string(1000 + account_id)).Bind(2, account_id);
                if (!name.Run()) {
                    *error = db_->Error();
                    return std::nullopt;
                }
            }
            // With no starting chips this step is skipped, as the ledger refuses an amount of 0.
            if (starting_chips > 0 &&
                (!AddChips(*db_, account_id, starting_chips) ||
                 !AddLedger(*db_, "grant", account_id, 0, starting_chips, "starting chips"))) {
                *error = db_->Error();
                return std::nullopt;
            }
        } else if (kind != LoginKind::guest) {
            // Refreshes the profile of a returning fb or gmail account; an empty field keeps the
            // stored value. The numbered placeholders let each value be bound once and used twice.
            // A returning guest's profile is left as stored.
            Statement st(*db_,
                         "UPDATE accounts SET name = CASE WHEN ?1 = '' THEN name ELSE ?1 END,"
                         " email = CASE WHEN ?2 = '' THEN email ELSE ?2 END,"
                         " picture = CASE WHEN ?3 = '' THEN picture ELSE ?3 END WHERE id = ?4");
            st.Bind(1, profile.name).Bind(2, profile.email).Bind(3, profile.picture).Bind(4, account_id);
            if (!st.Run()) {
                *error = db_->Error();
                return std::nullopt;
            }
        }
        {
            // Runs for new and returning accounts alike, and overwrites the previous token's hash.
            Statement st(*db_, "UPDATE accounts SET token_hash = ?, last_login = ? WHERE id = ?");
            st.BindBlob(1, hash).Bind(2, Now()).Bind(3, account_id);
            if (!st.Run()) {
                *error = db_->Error();
                return std::nullopt;
            }
        }
        // Read before the commit, so the result shows this login's own changes and a failed read
        // still rolls everything back.
        auto account = ReadAccount(*db_, account_id);
        if (!account || !tx.Commit()) {
            *error = db_->Error();
            return std::nullopt;
        }
        return LoginResult{std::move(*account), *token, created};
    });
}

// Hashes the given token the way LogIn did and looks for that digest, since the clear token is not
// stored. An unknown or replaced token gives nullopt.
std::optional<std::int64_t> Store::AccountForToken(const std::string& token) {
    if (token.empty()) return std::nullopt;
    const std::string hash = TokenHash(token);
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> std::optional<std::int64_t> {
        Statement st(*db_, "SELECT id FROM accounts WHERE token_hash = ?");
        st.BindBlob(1, hash);
        if (st.Step() != Statement::kRow) return std::nullopt;
        return st.Int(0);
    });
}

std::optional<Account> Store::FindAccount(std::int64_t account_id) {
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> std::optional<Account> {
        return ReadAccount(*db_, account_id);
    });
}

std::optional<Account> Store::FindAccountByPublicId(const std::string& public_id) {
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> std::optional<Account> {
        Statement st(*db_, "SELECT id FROM accounts WHERE public_id = ?");
        st.Bind(1, public_id);
        if (st.Step() != Statement::kRow) return std::nullopt;
        return ReadAccount(*db_, st.Int(0));
    });
}

bool Store::Grant(std::int64_t account_id, std::int64_t amount, GrantKind kind, const std::string& reason,
                  std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (amount <= 0) {
        *error = "a grant must be positive";
        return false;
    }
    // The three texts are all in kGrantKinds, so Summary() counts each of them as chips that
    // entered the game.
    const char* kind_text = kind == GrantKind::bonus ? "bonus" : kind == GrantKind::purchase ? "purchase" : "grant";
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> bool {
        Transaction tx(*db_);
        // The steps run left to right and stop at the first failure; the destructor of `tx` then
        // takes back chips already added without a ledger row.
        if (!tx.begun() || !AddChips(*db_, account_id, amount) || !AddLedger(*db_, kind_text, account_id, 0, amount, reason) ||
            !tx.Commit()) {
            *error = "no such account or the database refused the grant";
            return false;
        }
        return true;
    });
}

// A single INSERT needs no Transaction around it. The new pot is open and holds 0.
std::optional<std::int64_t> Store::OpenPot(const std::string& table_id, std::string* error) {
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> std::optional<std::int64_t> {
        // Only the PostgreSQL schema has the node column, by which RefundOpenPots later tells this
        // node's pots from those of others.
        Statement st(*db_, sql::Dialect(*db_, "INSERT INTO pots(table_id, amount, open, created) VALUES(?, 0, 1, ?)",
                                         "INSERT INTO pots(table_id, amount, open, created, node) VALUES(?, 0, 1, ?, ?)"));
        st.Bind(1, table_id).Bind(2, Now());
        // The third placeholder exists only in the PostgreSQL text.
        if (db_->engine() == sql::Engine::postgresql) st.Bind(3, node_);
        if (!st.Run()) {
            if (error) *error = db_->Error();
            return std::nullopt;
        }
        return st.LastInsertId();
    });
}

// Moves a boot from the account to the pot and records it, all or nothing. An amount of 0 moves
// and records nothing, and only the balance is reported.
BootResult Store::CollectBoot(std::int64_t pot_id, std::int64_t account_id, std::int64_t amount,
                              const std::string& reason, std::int64_t* balance) {
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> BootResult {
        if (amount < 0) return BootResult::failed;
        Transaction tx(*db_);
        if (!tx.begun()) return BootResult::failed;
        if (amount > 0) {
            // Checks and takes in one statement. With 80 chips and a boot of 100 no row matches,
            // so nothing changes and the balance cannot go below zero.
            Statement take(*db_, "UPDATE accounts SET chips = chips - ?1 WHERE id = ?2 AND chips >= ?1");
            take.Bind(1, amount).Bind(2, account_id);
            if (!take.Run()) return BootResult::failed;
            // No changed row means either too few chips or no such account; reading the account
            // tells the two apart.
            if (take.Changes() != 1) return ReadAccount(*db_, account_id) ? BootResult::short_of_chips : BootResult::failed;
            if (!AddToPot(*db_, pot_id, amount) || !AddLedger(*db_, "boot", account_id, pot_id, amount, reason)) {
                return BootResult::failed;
            }
        }
        const auto account = ReadAccount(*db_, account_id);
        if (!account || !tx.Commit()) return BootResult::failed;
        // Set only after the commit, so a failed or repeated attempt leaves the caller's value
        // alone.
        if (balance) *balance = account->chips;
        return BootResult::collected;
    });
}

bool Store::StakeHouse(std::int64_t pot_id, std::int64_t amount, const std::string& reason, std::string* error) {
    // A stake of 0 succeeds without touching the database or checking the pot, since the ledger
    // takes only positive amounts.
    if (amount == 0) return true;
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> bool {
        Transaction tx(*db_);
        // The house has no balance to take from: the chips appear in the pot, and the
        // 'house_stake' row counts them among the grants.
        if (amount < 0 || !tx.begun() || !AddToPot(*db_, pot_id, amount) ||
            !AddLedger(*db_, "house_stake", 0, pot_id, amount, reason) || !tx.Commit()) {
            if (error) *error = "no such open pot or the database refused the stake";
            return false;
        }
        return true;
    });
}

// Pays out a whole pot and closes it in one transaction. The checks come before the first payment,
// and a failure at any later step undoes the payments already made.
bool Store::SettlePot(std::int64_t pot_id, const std::vector<PotShare>& shares, const std::string& reason,
                      std::string* error, const std::vector<SeatOutcome>& outcomes) {
    std::string ignored;
    if (!error) error = &ignored;
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> bool {
        Transaction tx(*db_);
        if (!tx.begun()) {
            *error = db_->Error();
            return false;
        }
        // Looked up inside the transaction, so a second settlement of the same pot finds it closed
        // and pays nothing.
        const std::optional<std::int64_t> open_pot = OpenPotAmount(*db_, pot_id);
        if (!open_pot) {
            *error = "no such open pot";
            return false;
        }
        const std::int64_t pot = *open_pot;
        std::int64_t total = 0;
        for (const PotShare& share : shares) {
            if (share.amount < 0) {
                *error = "a negative share";
                return false;
            }
            total += share.amount;
        }
        // The shares must use up the pot exactly. For a pot of 300, 285 to a player and 15 to the
        // house pass; 280 and 15 make 295 and are refused.
        if (total != pot) {
            *error = "the shares add up to " + std::to_string(total) + " but the pot holds " + std::to_string(pot);
            return false;
        }
        for (const PotShare& share : shares) {
            if (share.amount == 0) continue;
            // A share without a positive account id belongs to the house. It changes no balance
            // and is only recorded as chips that left the game.
            const bool ok = share.account_id > 0
                                ? AddChips(*db_, share.account_id, share.amount) &&
                                      AddLedger(*db_, "payout", share.account_id, pot_id, share.amount, reason)
                                : AddLedger(*db_, "house_take", 0, pot_id, share.amount, reason);
            if (!ok) {
                *error = "a share could not be paid";
                return false;
            }
        }
        // The writer gets this connection, so the statistics are committed or rolled back together
        // with the payout. Without a writer or outcomes the step is skipped.
        if (!outcomes.empty() && outcome_writer_ && !outcome_writer_(*db_, outcomes)) {
            *error = "the players' statistics could not be written: " + sql::ErrorOf(*db_);
            return false;
        }
        // The amount goes to 0 because the shares have carried the chips away; a closed pot takes
        // no further boots or stakes.
        Statement close(*db_, "UPDATE pots SET amount = 0, open = 0 WHERE id = ?");
        close.Bind(1, pot_id);
        if (!close.Run() || !tx.Commit()) {
            *error = db_->Error();
            return false;
        }
        return true;
    });
}

void Store::PauseBeforeRetry(int attempt) {
    // 1, 2, 4 ... 64 ms and a random part, so that two nodes that collided do not collide again.
    thread_local std::minstd_rand random(std::random_device{}());
    // `attempt` counts from 1, as a negative shift would be undefined. Attempt 1 gives 1, attempt
    // 3 gives 4, and from attempt 7 on it stays at 64.
    const int base = 1 << std::min(attempt - 1, 6);
    // Adds 0 to 999 microseconds to the base, so attempt 3 waits between 4.000 and 4.999 ms.
    std::this_thread::sleep_for(std::chrono::microseconds(base * 1000 + static_cast<int>(random() % 1000)));
}

void Store::SetOutcomeWriter(OutcomeWriter writer) {
    // SettlePot reads the writer under the same mutex, so it cannot be replaced in the middle of a
    // settlement.
    std::lock_guard lock(mutex_);
    outcome_writer_ = std::move(writer);
}

// Takes chips from an account and runs `also` in the same transaction, so that the payment and
// what was bought are stored together or not at all. `also` must write through the Db it is given,
// and may run again when the unit is retried.
SpendResult Store::Spend(std::int64_t account_id, std::int64_t amount, const std::string& reason,
                         const std::function<bool(sql::Db&)>& also, std::int64_t* balance, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (amount < 0) {
        *error = "a negative amount";
        return SpendResult::failed;
    }
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> SpendResult {
        Transaction tx(*db_);
        if (!tx.begun()) {
            *error = db_->Error();
            return SpendResult::failed;
        }
        // A price of 0 takes no chips and writes no ledger row, but `also` still runs and the
        // account must still exist.
        if (amount > 0) {
            Statement take(*db_, "UPDATE accounts SET chips = chips - ?1 WHERE id = ?2 AND chips >= ?1");
            take.Bind(1, amount).Bind(2, account_id);
            if (!take.Run()) {
                *error = db_->Error();
                return SpendResult::failed;
            }
            // No changed row means too few chips or an unknown account. Too few chips is a normal
            // answer, so it is returned without an error text.
            if (take.Changes() != 1) {
                if (ReadAccount(*db_, account_id)) return SpendResult::short_of_chips;
                *error = "no such account";
                return SpendResult::failed;
            }
            if (!AddLedger(*db_, "spend", account_id, 0, amount, reason)) {
                *error = db_->Error();
                return SpendResult::failed;
            }
        }
        if (also && !also(*db_)) {
            // A reason that `also` has already put into the caller's error string is kept.
            if (error->empty()) *error = "the purchase could not be recorded: " + sql::ErrorOf(*db_);
            return SpendResult::failed;
        }
        const auto account = ReadAccount(*db_, account_id);
        if (!account || !tx.Commit()) {
            *error = db_->Error();
            return SpendResult::failed;
        }
        // Reported only once the commit has succeeded; until then the new balance could still be
        // rolled back.
        if (balance) *balance = account->chips;
        return SpendResult::spent;
    });
}

// Notes that a player left a running game, without moving chips. RefundOpenPots later reads the
// note and gives that player's boots to the house; RefundPot ignores it.
bool Store::RecordForfeit(std::int64_t pot_id, std::int64_t account_id, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> bool {
        Transaction tx(*db_);
        if (!tx.begun()) {
            *error = db_->Error();
            return false;
        }
        std::int64_t boot = 0;
        {
            // Adds up all the account's boots in the pot, so two boots of 50 give a forfeit of
            // 100. The join makes a closed pot count as nothing paid, and COALESCE turns an empty
            // sum into 0.
            Statement st(*db_, "SELECT COALESCE(SUM(l.amount), 0) FROM ledger l JOIN pots p ON p.id = l.pot_id"
                              " WHERE l.pot_id = ? AND l.account_id = ? AND l.kind = 'boot' AND p.open = 1");
            st.Bind(1, pot_id).Bind(2, account_id);
            if (st.Step() == Statement::kRow) boot = st.Int(0);
        }
        if (boot <= 0) {
            *error = "the account paid nothing into this open pot";
            return false;
        }
        {
            Statement st(*db_, "SELECT 1 FROM ledger WHERE pot_id = ? AND account_id = ? AND kind = 'forfeit'");
            st.Bind(1, pot_id).Bind(2, account_id);
            // Repeating the call is harmless: it reports success, and the transaction ends without
            // having written anything.
            if (st.Step() == Statement::kRow) return true;   // already recorded
        }
        if (!AddLedger(*db_, "forfeit", account_id, pot_id, boot, "left the game") || !tx.Commit()) {
            *error = db_->Error();
            return false;
        }
        return true;
    });
}

// Closes the pots left open by a stopped server and returns how many there were, 0 when none. They
// share one transaction, so if one pot cannot be refunded, none is.
std::optional<int> Store::RefundOpenPots(std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> std::optional<int> {
        Transaction tx(*db_);
        if (!tx.begun()) {
            *error = db_->Error();
            return std::nullopt;
        }
        std::vector<std::pair<std::int64_t, std::int64_t>> pots;   // id, amount
        {
            // A SQLite file is one node's; on PostgreSQL the other nodes' pots belong to games still running.
            Statement st(*db_, sql::Dialect(*db_, "SELECT id, amount FROM pots WHERE open = 1",
                                            "SELECT id, amount FROM pots WHERE open = 1 AND node = ?"));
            // Only the PostgreSQL text has a placeholder. The node name must be the one the pots
            // were opened under, or they will not be found.
            if (db_->engine() == sql::Engine::postgresql) st.Bind(1, node_);
            while (st.Step() == Statement::kRow) pots.emplace_back(st.Int(0), st.Int(1));
        }
        // A forfeited boot goes to the house like a leaver's share at a payout.
        for (const auto& [pot_id, amount] : pots) {
            // `true` sends forfeited boots to the house. ReturnPaidIn does not close the pot, so
            // the UPDATE below must follow in the same transaction, or a later refund would pay it
            // again.
            if (!ReturnPaidIn(*db_, pot_id, amount, true, "server restart", error)) return std::nullopt;
            Statement close(*db_, "UPDATE pots SET amount = 0, open = 0 WHERE id = ?");
            close.Bind(1, pot_id);
            if (!close.Run()) {
                *error = db_->Error();
                return std::nullopt;
            }
        }
        if (!tx.Commit()) {
            *error = db_->Error();
            return std::nullopt;
        }
        return static_cast<int>(pots.size());
    });
}

// Refunds one open pot. A pot already closed is an error, so the same boots cannot be returned
// twice.
bool Store::RefundPot(std::int64_t pot_id, const std::string& reason, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> bool {
        Transaction tx(*db_);
        if (!tx.begun()) {
            *error = db_->Error();
            return false;
        }
        const std::optional<std::int64_t> amount = OpenPotAmount(*db_, pot_id);
        if (!amount) {
            *error = "pot " + std::to_string(pot_id) + " is not open";
            return false;
        }
        // `false` gives leavers their boots back too, unlike the refund after a restart.
        if (!ReturnPaidIn(*db_, pot_id, *amount, false, reason, error)) return false;
        Statement close(*db_, "UPDATE pots SET amount = 0, open = 0 WHERE id = ?");
        close.Bind(1, pot_id);
        if (close.Step() != Statement::kDone || !tx.Commit()) {
            *error = db_->Error();
            return false;
        }
        return true;
    });
}

// An open pot nobody has paid into gives 0; a closed or unknown one gives nullopt.
std::optional<std::int64_t> Store::PotAmount(std::int64_t pot_id) {
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> std::optional<std::int64_t> {
        return OpenPotAmount(*db_, pot_id);
    });
}

// The result is "ok" on both engines, but the checks differ: on PostgreSQL open pots are compared
// with the ledger, on SQLite the database file itself is examined.
std::string Store::IntegrityCheck() {
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> std::string {
        if (db_->engine() == sql::Engine::postgresql) {
            // A pot is emptied only when it closes, so while it is open its amount must equal the
            // boots and house stakes recorded for it.
            Statement st(*db_, "SELECT COUNT(*) FROM pots p WHERE p.open = 1 AND p.amount <> (SELECT COALESCE(SUM(l.amount), 0)"
                               " FROM ledger l WHERE l.pot_id = p.id AND l.kind IN ('boot', 'house_stake'))");
            // COUNT always yields a row, so a missing one means that the query failed.
            if (!st.Row()) return db_->Error();
            return st.Int(0) == 0 ? "ok" : std::to_string(st.Int(0)) + " open pot(s) do not hold what was paid in";
        }
        std::string result;
        // SQLite answers with the single row "ok" or with a row for each problem, which are joined
        // by semicolons.
        Statement st(*db_, "PRAGMA integrity_check");
        while (st.Step() == Statement::kRow) result += (result.empty() ? "" : "; ") + st.Text(0);
        // No row at all means that the check could not run, so the error is returned instead.
        return result.empty() ? db_->Error() : result;
    });
}

// Sums the chips held and the chips that entered and left. Balances plus open pots should equal
// grants minus sinks. After a grant of 1000 and a boot of 100, that is 900 + 100 = 1000 - 0; if
// the player then wins 95 and the house takes 5, it is 995 + 0 = 1000 - 5.
std::optional<LedgerSummary> Store::Summary() {
    std::lock_guard lock(mutex_);
    return Retrying([&]() -> std::optional<LedgerSummary> {
        LedgerSummary s;
        // One snapshot: other nodes may write to a PostgreSQL store meanwhile.
        std::optional<Transaction> snapshot;
        // The four sums come from separate statements, and a write between two of them would make
        // them disagree. On SQLite no transaction is opened here.
        if (db_->engine() == sql::Engine::postgresql) {
            snapshot.emplace(*db_);
            if (!snapshot->begun()) return std::nullopt;
        }
        const std::string grants = std::string("SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE kind IN ") + kGrantKinds;
        const std::string sinks = std::string("SELECT COALESCE(SUM(amount), 0) FROM ledger WHERE kind IN ") + kSinkKinds;
        const std::pair<const char*, std::int64_t*> queries[] = {
            {"SELECT COALESCE(SUM(chips), 0) FROM accounts", &s.balances},
            {"SELECT COALESCE(SUM(amount), 0) FROM pots WHERE open = 1", &s.open_pots},
            {grants.c_str(), &s.grants},
            {sinks.c_str(), &s.sinks},
        };
        for (const auto& [sql, out] : queries) {
            Statement st(*db_, sql);
            // COALESCE over a sum gives one row even for an empty table, so anything else is a
            // failure.
            if (st.Step() != Statement::kRow) return std::nullopt;
            *out = st.Int(0);
        }
        // Although only reads were made, a serializable transaction can still be refused at
        // commit; its sums are then dropped.
        if (snapshot && !snapshot->Commit()) return std::nullopt;
        return s;
    });
}

}  // namespace server
