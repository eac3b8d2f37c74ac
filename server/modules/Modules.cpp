#include "server/modules/Modules.h"

#include "server/social/Social.h"

namespace server {

std::vector<std::unique_ptr<Module>> MakeModules(Lobby& lobby) {
    std::vector<std::unique_ptr<Module>> modules;
    // Each subsystem adds its line here.
    modules.push_back(social::MakeSocial(lobby));
    return modules;
}

}  // namespace server
