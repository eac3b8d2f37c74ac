#pragma once
// Puts the table into a ClientApp: the table screen (PlayUI) under the screens layer, then its rows of the
// server event dispatcher and its automation (TableRows). Call it after the session parts, whose error
// broadcast and dashboard the table uses when they are there.

namespace client {

class ClientApp;
class PlayUI;
class TableRows;

struct TableParts {
    PlayUI& play;
    TableRows& rows;
};

TableParts InstallTable(ClientApp& app);

}  // namespace client
