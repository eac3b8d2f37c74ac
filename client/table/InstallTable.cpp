/*
 * Creates the table screen first and the event rows second, because the rows are constructed from
 * the screen they work on.
 */
#include "client/table/InstallTable.h"

#include "client/core/ClientApp.h"
#include "client/table/PlayUI.h"
#include "client/table/TableRows.h"

namespace client {

TableParts InstallTable(ClientApp& app) {
    PlayUI& play = app.Add<PlayUI>(app.ScreensLayer(), app.GetGS(), app.GetEngine().GetRandom());
    TableRows& rows = app.Add<TableRows>(play, app.GetGS(), app.GetDispatcher());
    return {play, rows};
}

}  // namespace client
