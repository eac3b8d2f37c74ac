#include "server/modules/Modules.h"

#include "server/profile/ProfileModule.h"

namespace server {

std::vector<std::unique_ptr<Module>> MakeModules(Lobby& lobby) {
    std::vector<std::unique_ptr<Module>> modules;
    // Each subsystem adds its line here.
    modules.push_back(profile::MakeProfileModule(lobby));
    return modules;
}

}  // namespace server
