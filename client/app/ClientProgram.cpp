/*
 * Runs the client from command line to exit status. The parsed flags go to the presentation and
 * into the app options; the presentation sees the options before the app takes them over, and
 * attaches once the app exists. Areas follow, then the optional automation channel and autoplayer,
 * which are built from the running app's parts and released before it.
 */
#include "client/app/ClientProgram.h"

#include <cstdio>
#include <memory>

#include <spdlog/spdlog.h>

#include "client/app/AutomationChannel.h"
#include "client/app/ClientPresentation.h"
#include "client/app/CommandLine.h"
#include "client/app/HttpWebRequest.h"
#include "client/autoplay/AutoPlayer.h"
#include "client/core/ClientApp.h"
#include "client/core/GS.h"
#include "engine/core/Log.h"

namespace client {

int RunClient(const std::vector<std::string>& args) {
    std::string output;
    int exit_code = 0;
    auto line = CommandLine::Parse(args, output, exit_code);
    if (!line) {
        std::FILE* stream = exit_code == 0 ? stdout : stderr;
        std::fputs(output.c_str(), stream);
        std::fputc('\n', stream);
        return exit_code;
    }
    engine::InitLogging(line->log_level);
    // Declared before `app` and so destroyed after it: the areas receive a pointer to its picture
    // registry.
    ClientPresentation presentation(line->headless, line->renderer, line->redraw_every_frame);

    ClientAppOptions options;
    options.settings = line->settings;
    options.engine.data_dir = line->data_dir;
    options.engine.loop.speed = line->speed;
    // A factory, because the request object needs the engine's loop, which does not exist yet.
    options.make_web = [](engine::Engine& engine) { return std::make_unique<HttpWebRequest>(engine.GetLoop()); };
    spdlog::info("[client] settings: {}", options.settings.ToLogJson().dump());
    presentation.Prepare(options);

    ClientApp app(std::move(options));
    presentation.Attach(app);
    AddAreas(app, &presentation.GetPictures());
    std::unique_ptr<AutomationChannel> channel;
    if (line->automation) channel = std::make_unique<AutomationChannel>(app.GetLoop(), app.GetAutomation());
    std::unique_ptr<AutoPlayer> autoplay;
    if (line->autoplay) {
        AutoPlayOptions play;
        play.games = line->games;
        play.table = line->autoplay_table;
        play.level.policy = bots::ParsePolicy(line->autoplay_level).value_or(bots::Policy::hard);
        autoplay = std::make_unique<AutoPlayer>(app, std::move(play));
    }
    int status = app.Run();
    // A failing loop keeps its own status; the autoplayer's verdict counts only after a clean 0.
    if (autoplay && status == 0) status = autoplay->ExitStatus();
    autoplay.reset();
    channel.reset();
    spdlog::info("[client] quit");
    return status;
}

}  // namespace client
