#include "server/modules/Modules.h"

namespace server {

std::vector<std::unique_ptr<Module>> MakeModules(Lobby& lobby) {
    (void)lobby;
    std::vector<std::unique_ptr<Module>> modules;
    // Each subsystem adds its line here.
    return modules;
}

}  // namespace server
