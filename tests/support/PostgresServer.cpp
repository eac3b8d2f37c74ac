#include "tests/support/PostgresServer.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Ports.h"
#include "tests/support/TempDir.h"

namespace testsupport {

namespace fs = std::filesystem;

// Members are destroyed in reverse order, so the server process is stopped before `dir` goes. The
// early returns in Start rely on this as well.
struct PostgresServer::Impl {
    TempDir dir{"spades-pg"};
    std::optional<ChildProcess> server;
    std::atomic<int> databases{0};
};

namespace {

constexpr const char* kUser = "spades";

// The newest PostgreSQL's bin folder that has initdb and postgres.
std::optional<fs::path> FindBinaries() {
    // A non-empty setting is final: if the binaries are not there, the installed versions are not
    // searched.
    if (const char* given = std::getenv("SPADES_PG_BIN"); given && *given) {
        const fs::path bin(given);
        if (fs::exists(bin / "initdb") && fs::exists(bin / "postgres")) return bin;
        return std::nullopt;
    }
    std::error_code ec;
    std::vector<std::pair<int, fs::path>> found;
    // With the error code passed, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const fs::path bin = entry.path() / "bin";
        // Versions are compared as numbers, so 16 beats 9, which text order would reverse. A name
        // that does not start with a number gives 0 and is skipped.
        const int version = std::atoi(entry.path().filename().c_str());
        if (version > 0 && fs::exists(bin / "initdb") && fs::exists(bin / "postgres")) found.emplace_back(version, bin);
    }
    if (found.empty()) return std::nullopt;
    return std::max_element(found.begin(), found.end())->second;
}

// `argv` run as `run_as` (through setpriv) when that is given.
std::vector<std::string> As(const std::optional<passwd>& run_as, std::vector<std::string> argv) {
    if (!run_as) return argv;
    // setpriv replaces itself with the command, so the pid that ChildProcess holds is the server's
    // own and signals reach it directly.
    std::vector<std::string> out = {"setpriv", "--reuid=" + std::to_string(run_as->pw_uid),
                                    "--regid=" + std::to_string(run_as->pw_gid), "--init-groups", "--"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

std::string Uri(int port, const std::string& database) {
    return "postgresql://" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port) + "/" + database;
}

}  // namespace

PostgresServer::PostgresServer(std::unique_ptr<Impl> impl, int port) : impl_(std::move(impl)), port_(port) {}

PostgresServer::~PostgresServer() {
    if (impl_->server && impl_->server->Running()) {
        impl_->server->Signal(SIGINT);   // fast shutdown: open connections are ended
        // The server has had its time after SIGINT, so a zero grace goes straight to SIGKILL.
        if (!impl_->server->Wait(std::chrono::seconds(20))) impl_->server->Stop(std::chrono::seconds(0));
    }
}

PostgresServer* PostgresServer::Shared(std::string* why) {
    static std::mutex mutex;
    static std::unique_ptr<PostgresServer> shared;
    static std::string reason;
    static bool tried = false;
    // Held during the whole start, so a second caller waits for the result instead of starting
    // another server.
    std::lock_guard lock(mutex);
    if (!tried) {
        // Set before the attempt, so a failed start is not repeated for every test; later callers
        // get the stored reason.
        tried = true;
        shared = Start(false, &reason);
    }
    if (!shared && why) *why = reason;
    return shared.get();
}

std::optional<std::string> PostgresServer::NewDatabase(std::string* error) {
    // The pid and the atomic counter give names such as test_4711_1 and test_4711_2. They hold
    // only lower-case letters, digits and underscores, so the SQL below needs no quoting.
    const std::string name = "test_" + std::to_string(::getpid()) + "_" + std::to_string(++impl_->databases);
    PGconn* admin = PQconnectdb(Uri(port_, "postgres").c_str());
    std::optional<std::string> out;
    if (PQstatus(admin) == CONNECTION_OK) {
        PGresult* result = PQexec(admin, ("CREATE DATABASE " + name).c_str());
        if (PQresultStatus(result) == PGRES_COMMAND_OK) {
            out = Uri(port_, name);
        } else if (error) {
            *error = PQresultErrorMessage(result);
        }
        // The error text belongs to the result, so it has to be copied before this call.
        PQclear(result);
    } else if (error) {
        *error = PQerrorMessage(admin);
    }
    // libpq requires this even when the connection failed.
    PQfinish(admin);
    return out;
}

// `why` must not be null here: each failure writes to it unchecked, unlike in Shared and
// NewDatabase.
std::unique_ptr<PostgresServer> PostgresServer::Start(bool durable, std::string* why) {
    const std::optional<fs::path> bin = FindBinaries();
    if (!bin) {
        *why = "PostgreSQL's initdb and postgres are not installed (/usr/lib/postgresql/<version>/bin)";
        return nullptr;
    }
    std::optional<passwd> run_as;
    // initdb and postgres refuse to run as root, so both are then started as the `postgres` user.
    if (::geteuid() == 0) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw) {
            *why = "running as root, and there is no `postgres` user to run PostgreSQL as";
            return nullptr;
        }
        run_as = *pw;
    }
    auto impl = std::make_unique<Impl>();
    const fs::path data = impl->dir.Path() / "data";
    const fs::path log = impl->dir.Path() / "server.log";
    // That user has to create the data folder and the socket inside this one.
    if (run_as && ::chown(impl->dir.Path().c_str(), run_as->pw_uid, run_as->pw_gid) != 0) {
        *why = "cannot hand the temporary folder to the postgres user";
        return nullptr;
    }
    {
        ChildOptions options = CaptureOutput();
        ChildProcess initdb(As(run_as, {(*bin / "initdb").string(), "-D", data.string(), "-U", kUser, "--auth=trust",
                                        "--no-sync", "-E", "UTF8", "--locale=C"}),
                            options);
        const auto code = initdb.Wait(std::chrono::seconds(120));
        // A timeout or a failed start leaves `code` as nullopt, which also differs from 0. An
        // initdb still running is killed when the object leaves this block.
        if (!initdb.Started() || code != 0) {
            *why = "initdb failed: " + initdb.Stderr();
            return nullptr;
        }
    }
    const int port = UnusedPort();
    ChildOptions options;
    options.in = Stream::kNull;
    // Files, not pipes: nothing pumps the server's output while tests run, and a full pipe would
    // block it.
    options.out = Stream::kFile;
    options.err = Stream::kFile;
    options.out_file = log;
    options.err_file = impl->dir.Path() / "server.err";
    std::vector<std::string> argv = {(*bin / "postgres").string(), "-D", data.string(), "-p", std::to_string(port), "-k",
                                     impl->dir.Path().string(), "-c", "listen_addresses=127.0.0.1", "-c",
                                     "max_connections=200"};
    // Without these flushes the server is faster but may lose data if the machine crashes.
    // `durable` keeps PostgreSQL's defaults.
    if (!durable) {
        for (const char* setting : {"fsync=off", "synchronous_commit=off", "full_page_writes=off"}) {
            argv.push_back("-c");
            argv.push_back(setting);
        }
    }
    impl->server.emplace(As(run_as, argv), options);
    if (!impl->server->Started()) {
        *why = "the PostgreSQL server did not start";
        return nullptr;
    }
    const std::string uri = Uri(port, "postgres");
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // PQping reports other states while the server is still starting, so the loop asks again every
    // 50 ms.
    while (PQping(uri.c_str()) != PQPING_OK) {
        // A server that has exited ends the wait at once instead of using up the 60 s. Returning
        // destroys `impl`, which kills a server that still runs.
        if (!impl->server->Running() || Clock::now() > deadline) {
            *why = "the PostgreSQL server did not come up on port " + std::to_string(port);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::make_unique<PostgresServer>(std::move(impl), port);
}

}  // namespace testsupport
