#pragma once
// A client app as the headless tests and benchmarks build it: a fake device, its data folder `dir` and its
// cache folder `dir`/cache (made here), and a fixed random seed. No connection is set. With `device` set,
// *device points at the app's fake device (for its toasts and scripted answers) while the app lives.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "client/core/ClientApp.h"
#include "engine/core/Device.h"

namespace testsupport {

std::unique_ptr<client::ClientApp> MakeFakeDeviceApp(const std::filesystem::path& dir, std::uint64_t random_seed,
                                                     engine::FakeDevice** device = nullptr);

}  // namespace testsupport
