#pragma once
// The loading overlay: a full-screen dimmer with a message that blocks touches while the client waits
// for an answer. Every wait counts real time, so it runs on while the game's time scale is 0.
//
//   PreLoader::Inst->EnablePreloader(10, "");      // shows "Loading ...", hides itself after 10 s
//   PreLoader::Inst->DisablePreloader();           // the answer came: hide now, forget scheduled hides
//
// Every EnablePreloader schedules its own hide and keeps the earlier ones, so the earliest scheduled
// hide ends the overlay: a 1.5 s show after a 1000 s one hides it after 1.5 s.
// Start() runs the start-up cycle: from the first frame the overlay shows, and once a second it either
// hides (the socket is connected) or shows one of the first two messages at random.

#include <array>
#include <string>
#include <vector>

#include "engine/core/Task.h"

namespace engine {
class Node;
class Random;
struct Text;
}  // namespace engine

namespace client {

class GS;

class PreLoader {
public:
    static PreLoader* Inst;   // set by the constructor, cleared by the destructor

    // The four messages of the overlay; the start-up cycle uses the first two.
    static constexpr std::array<const char*, 4> loadindStr{"Loading ...", "Connecting to server", "Get active players",
                                                           "Retriving active tables."};

    // Builds the overlay node "PreLoader" as the last child of `parent`. GS supplies the connection state.
    PreLoader(engine::Node& parent, GS& gs, engine::Random& random);
    ~PreLoader();
    PreLoader(const PreLoader&) = delete;
    PreLoader& operator=(const PreLoader&) = delete;

    void EnablePreloader(float time, const std::string& customeMsg);   // seconds (real); "" shows "Loading ..."
    void DisablePreloader();                                          // deactivates, cancels every scheduled hide
    void Start();                                                     // the start-up cycle, once

    bool IsShown() const;                    // active and scaled to 1
    std::string LoadText() const;            // the message on display
    std::size_t ScheduledHides() const;      // hides still pending
    engine::Node& GetNode() const { return *node_; }

private:
    engine::Task StartupCycle();

    GS& gs_;
    engine::Random& random_;
    engine::Node* node_;
    engine::Text* loadTxt_;
    engine::TaskScope tasks_;
    std::vector<engine::TimerHandle> hides_;
    bool started_ = false;
};

}  // namespace client
