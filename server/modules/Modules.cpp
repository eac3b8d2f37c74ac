#include "server/modules/Modules.h"

#include "server/social/Social.h"
#include "server/economy/EconomyModule.h"

namespace server {

std::vector<std::unique_ptr<Module>> MakeModules(Lobby& lobby) {
    std::vector<std::unique_ptr<Module>> modules;
    // Each subsystem adds its line here.
    modules.push_back(social::MakeSocial(lobby));
    modules.push_back(economy::MakeEconomyModule(lobby));
    return modules;
}

}  // namespace server
