/*
 * Calls each subsystem's factory with the same lobby and hands back a vector that owns the
 * results; the order of the push_back calls is the order of the modules in it.
 */
#include "server/modules/Modules.h"

#include "server/social/Social.h"
#include "server/economy/EconomyModule.h"
#include "server/feedback/FeedbackModule.h"
#include "server/push/PushModule.h"
#include "server/profile/ProfileModule.h"

namespace server {

std::vector<std::unique_ptr<Module>> MakeModules(Lobby& lobby) {
    std::vector<std::unique_ptr<Module>> modules;
    // Each subsystem adds its line here.
    modules.push_back(social::MakeSocial(lobby));
    modules.push_back(economy::MakeEconomyModule(lobby));
    modules.push_back(MakeFeedbackModule(lobby));
    modules.push_back(MakePushModule(lobby));
    modules.push_back(profile::MakeProfileModule(lobby));
    return modules;
}

}  // namespace server
