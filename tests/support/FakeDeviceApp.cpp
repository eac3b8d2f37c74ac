/*
 * Builds a client app around a fake device, creating the device's cache folder under the given
 * data folder first.
 */
#include "tests/support/FakeDeviceApp.h"

#include <utility>


namespace testsupport {

std::unique_ptr<client::ClientApp> MakeFakeDeviceApp(const std::filesystem::path& dir, std::uint64_t random_seed,
                                                     engine::FakeDevice** device_out) {
    client::ClientAppOptions options;
    options.engine.data_dir = dir;
    options.engine.random_seed = random_seed;
    auto device = std::make_unique<engine::FakeDevice>();
    device->cache_dir = dir / "cache";
    std::filesystem::create_directories(device->cache_dir);
    // Taken before the move below, which leaves `device` empty. Callers who pass null simply get
    // no pointer.
    if (device_out) *device_out = device.get();
    options.engine.device = std::move(device);
    return std::make_unique<client::ClientApp>(std::move(options));
}

}  // namespace testsupport
