/*
 * Fills a picture registry, either with drawers that run on first use or with finished pictures.
 * Both ways start from the same job list: AddAll runs the jobs straight on the caller's registry,
 * while DrawAll gives each job a registry of its own, draws on several threads and merges the
 * results at the end.
 */
#include "client/art/Art.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "client/art/ArtDrawers.h"

namespace client::art {

namespace {

// The families' registrations, roughly by drawing cost, the dearest first. `fonts` must outlive the drawers.
std::vector<std::function<void(engine::Pictures&)>> Families(engine::FontLibrary& fonts, const ArtOptions& options) {
    // Zero or negative scales fall back: `scale` to 1, the background to the resolved `scale`. So
    // scale 2 with background 0 gives 2 for both.
    const float scale = options.scale > 0.0f ? options.scale : 1.0f;
    const float background = options.background_scale > 0.0f ? options.background_scale : scale;
    std::vector<std::function<void(engine::Pictures&)>> jobs;
    // One job per background lets threads share the dearest work, and starting it first avoids a
    // long job running alone at the end.
    for (const char* key : {"splash", "table-felt", "table-felt-1", "table-felt-2", "dashboard-bg", "login-bg", "table-felt-0"}) {
        // `key` points to a string literal and the scales are copied, so the job outlives this
        // function; only `fonts` is held by reference.
        jobs.push_back([&fonts, key, scale, background](engine::Pictures& out) { DrawBackground(out, fonts, key, scale, background); });
    }
    for (char letter : {'l', 'c', 'f', 'k'}) {
        jobs.push_back([&fonts, letter, scale](engine::Pictures& out) { DrawCardSuit(out, fonts, letter, scale); });
    }
    jobs.push_back([&fonts, scale](engine::Pictures& out) { DrawPeople(out, fonts, scale); });
    jobs.push_back([&fonts, scale](engine::Pictures& out) { DrawInterface(out, fonts, scale); });
    jobs.push_back([&fonts, scale](engine::Pictures& out) { DrawTablePieces(out, fonts, scale); });
    jobs.push_back([&fonts, scale](engine::Pictures& out) { DrawLobbyIcons(out, fonts, scale); });
    jobs.push_back([scale](engine::Pictures& out) { DrawCardBack(out, scale); });
    jobs.push_back([&fonts, scale](engine::Pictures& out) { DrawEconomy(out, fonts, scale); });
    jobs.push_back([&fonts, scale](engine::Pictures& out) { DrawSettingsArt(out, fonts, scale); });
    return jobs;
}

}  // namespace

std::size_t AddAll(engine::Pictures& pictures, engine::FontLibrary& fonts, const ArtOptions& options) {
    const std::size_t before = pictures.Count();
    for (const auto& family : Families(fonts, options)) family(pictures);
    return pictures.Count() - before;
}

ArtReport DrawAll(engine::Pictures& pictures, engine::FontLibrary& fonts, const ArtOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t before = pictures.Count();
    const auto jobs = Families(fonts, options);
    // Sized before any thread starts, so the slots never move and each worker writes only to those
    // it has claimed.
    std::vector<engine::Pictures> results(jobs.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // The atomic increment hands each index to exactly one worker; a worker stops when its
        // index is past the last job.
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            const auto t0 = std::chrono::steady_clock::now();
            jobs[i](results[i]);
            // The job has only registered drawers; this does the drawing here, on the worker.
            results[i].DrawAllPending();
            spdlog::trace("art: job {} in {:.1f} ms", i,
                          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    };
    // With 18 jobs and no thread count given, 8 processors give 4 threads and 64 give 18. A
    // processor count of 0 (unknown) or 1 halves to 0 and is raised to 1.
    const unsigned threads = std::clamp(options.threads > 0 ? static_cast<unsigned>(options.threads)
                                                            : std::thread::hardware_concurrency() / 2,
                                        1u, static_cast<unsigned>(jobs.size()));
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works too: 4 threads are 3 started here plus the
    // caller.
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    // Merged after the joins and in job order, so the result does not depend on which worker
    // finished first.
    for (engine::Pictures& r : results) pictures.Absorb(std::move(r));

    ArtReport report;
    report.pictures = pictures.Count() - before;
    report.bytes = pictures.ByteSize();
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    spdlog::debug("art: {} pictures, {:.1f} MB, {:.1f} ms on {} threads", report.pictures, report.bytes / 1e6,
                  report.seconds * 1000.0, threads);
    return report;
}

}  // namespace client::art
