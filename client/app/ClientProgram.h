#pragma once
// The client program's body, apart from main(), so that tests can run it in-process.
//
// RunClient: parses the command line, sets up logging on stderr, builds the ClientApp with the engine
// options the flags ask for (headless: null renderer and audio; the data folder; the speed factor), the
// HTTP client for the internet check, the areas (AddAreas), and with --automation the JSON lines
// channel; then runs the loop until a quit. Returns the process exit status.

#include <string>
#include <vector>

namespace engine {
class Pictures;
}

namespace client {

class ClientApp;

int RunClient(const std::vector<std::string>& args);

// Adds every area's singletons to the app, in the order they must be made. Each area adds its own
// line here; the core's singletons are already there. `pictures` is the registry the renderer draws
// (null: the picture service keeps its own).
void AddAreas(ClientApp& app, engine::Pictures* pictures = nullptr);

}  // namespace client
