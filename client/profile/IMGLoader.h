#pragma once
// The picture widget: turns a picture reference from the server into a picture on screen. The widget's
// own Image part is the picture (`icon`); its child "preloader" is the busy indicator, which turns by
// kTurnPerFrame degrees every frame while it is visible.
//
//   auto& pic = parent.AddChild<client::IMGLoader>("profilePic", engine::Vec2{80, 80});
//   pic.LoadIMG(player.profilePicUrl, player.isRobo);
//
// References: "" keeps the picture; anything containing "http" is downloaded as it is; one or two digits
// name a built-in avatar, and a robot's reference names a built-in robot picture (each falls through to
// the image server when there is no such entry); anything else is a path on the image server.
//
// Downloads: a picture that fails to arrive or to decode leaves the previous picture. A widget that is
// switched off (inactive in the hierarchy, or destroyed) stops its download at once and hides the busy
// indicator; a later LoadIMG starts over. A new load also stops the one still running, so the newest
// reference always wins. Needs PictureService::Inst; without one, only LoadedImage works.

#include <string>

#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Task.h"

namespace engine {
class Bitmap;
struct Image;
}  // namespace engine

namespace client {

class IMGLoader : public engine::Node {
public:
    static constexpr float kTurnPerFrame = -3.0f;     // degrees; negative turns clockwise on screen
    static constexpr float kBusySizeFactor = 0.5f;    // the indicator's side, as a part of the widget's smaller side

    // `picture`: the key shown until a reference is loaded.
    explicit IMGLoader(engine::Vec2 size = {100.0f, 100.0f}, std::string picture = "avatar-default");
    ~IMGLoader() override;

    engine::Image* icon = nullptr;        // this node's Image part
    engine::Node* preloader = nullptr;    // the busy indicator
    engine::Rect _rectLoader;             // the indicator's placement at creation; ShowPreLoader(true) restores it
    bool isLoaded = false;                // a picture has been put in icon

    void LoadIMG(const std::string& url, bool isRobo);   // "" hides the indicator; ignored while switched off
    void LoadImage(const std::string& url, bool isRobo);
    void LoadDirectImage(const std::string& url);        // downloads `url` unchanged
    void LoadedImage(const std::string& sprite);         // a picture key; "" (absent) keeps the picture
    void ShowPreLoader(bool show);
    std::string getSprite(engine::Bitmap texture);       // registers the pixels; the key to show them by

    bool Enabled() const;                                // active in the hierarchy and not being destroyed
    bool Downloading() const { return download_.Running(); }
    const std::string& LastRequestedUrl() const { return last_url_; }   // "" before the first download

protected:
    void OnAttached() override;

private:
    engine::Task Download(std::string url);
    void StartDownload(std::string url);
    void StopDownloads();
    void Show(const std::string& key, bool owned);
    void Step();

    engine::TaskHandle download_;
    std::string owned_key_;               // the downloaded picture on display, released when replaced
    std::string last_url_;
};

}  // namespace client
