#pragma once
// A client app as the headless tests and benchmarks build it: a fake device, its data folder `dir` and its
// cache folder `dir`/cache (made here), and a fixed random seed. No connection is set.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "client/core/ClientApp.h"

namespace testsupport {

std::unique_ptr<client::ClientApp> MakeFakeDeviceApp(const std::filesystem::path& dir, std::uint64_t random_seed);

}  // namespace testsupport
