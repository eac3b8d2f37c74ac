#pragma once
// Puts the picture service into a ClientApp, over the registry the renderer draws from.
//
//   client::InstallPictures(app, &presentation.GetPictures());   // null: a registry of its own (headless)

namespace engine {
class Pictures;
}

namespace client {

class ClientApp;
class PictureService;

PictureService& InstallPictures(ClientApp& app, engine::Pictures* pictures);

}  // namespace client
