#pragma once
// A throwaway PostgreSQL server for tests: initdb in a temporary folder, then the server itself started
// by pid on 127.0.0.1 and a free port (its unix socket in the same folder), stopped by that pid when the
// test binary ends. One per test binary; each test takes a database of its own (NewDatabase).
//
// The binaries are the newest under /usr/lib/postgresql/<version>/bin (or $SPADES_PG_BIN). initdb
// refuses to run as root: then both run as the `postgres` user that Debian's postgresql package creates
// (through setpriv, which runs the program itself, so that the pid is the server's). Access is `trust`
// for the user "spades" on loopback and the socket folder: a throwaway server holds no secrets. fsync,
// synchronous_commit and full_page_writes are off (unless started `durable`): the tests check the
// store's logic, not the disk.

#include <memory>
#include <optional>
#include <string>

namespace testsupport {

class PostgresServer {
public:
    // The binary's server, started at the first call; nullptr when PostgreSQL cannot run here, with the
    // reason in `*why` (for GTEST_SKIP).
    static PostgresServer* Shared(std::string* why);
    // A server of its own; `durable` keeps PostgreSQL's own fsync and synchronous commits (for
    // benchmarks that compare commit rates with SQLite's synchronous=FULL).
    static std::unique_ptr<PostgresServer> Start(bool durable, std::string* why);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // A new, empty database; its URI ("postgresql://spades@127.0.0.1:<port>/<name>"), or nullopt.
    std::optional<std::string> NewDatabase(std::string* error);
    int port() const { return port_; }

    struct Impl;   // the folder and the server process
    PostgresServer(std::unique_ptr<Impl> impl, int port);

private:
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace testsupport
