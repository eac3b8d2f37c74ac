#pragma once
// Puts private tables and watching into a ClientApp (after the table): the watcher list panel (ViewerUI)
// on the table screen, the automation state sections "privateTables" and "spectating", and the
// automation command that types into the screens' text fields:
//   {"cmd":"type","screen":"PrivateUI"|"SpectateUI","field":"joinCodeField"|"spectateField","text":T}
// which replaces the field's text through the engine's input (focus, typed characters), as the keyboard
// does. The screens themselves (PrivateUI, PlayerInvitation, SpectateUI) are made by the dashboard and
// the table when they are needed.

namespace client {

class ClientApp;
class PlayUI;
class ViewerUI;

ViewerUI& InstallPrivateTables(ClientApp& app, PlayUI& play);

}  // namespace client
