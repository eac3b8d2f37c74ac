// The profile subsystem: players' cards and statistics ("userProfile"), name changes ("UMP"), pictures
// ("changeProfile", after an upload), avatars ("buyAvatar" and the login's "avatars"), gifts at the table
// ("buyGift") and the two leaderboards ("leaderBoard", "leaderBoardWinRatio"). Chips spent on avatars
// and gifts leave through the ledger (Store::Spend), priced from this server's catalogues only.
#pragma once

#include <memory>

#include "server/game/Module.h"

namespace server::profile {

std::unique_ptr<Module> MakeProfileModule(Lobby& lobby);

}  // namespace server::profile
