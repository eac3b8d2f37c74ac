// The server's subsystems beyond the lobby and the tables, in the order they register.
#pragma once

#include <memory>
#include <vector>

#include "server/game/Module.h"

namespace server {

std::vector<std::unique_ptr<Module>> MakeModules(Lobby& lobby);

}  // namespace server
