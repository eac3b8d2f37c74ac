/*
 * Adds a PictureService to the app, built from its GS and options carrying the caller's registry
 * pointer.
 */
#include "client/profile/InstallPictures.h"

#include "client/core/ClientApp.h"
#include "client/profile/PictureService.h"

namespace client {

PictureService& InstallPictures(ClientApp& app, engine::Pictures* pictures) {
    PictureServiceOptions options;
    options.pictures = pictures;
    return app.Add<PictureService>(app.GetGS(), std::move(options));
}

}  // namespace client
