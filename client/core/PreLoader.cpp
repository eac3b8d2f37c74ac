/*
 * Covers the screen with a dimmer and a message, either on request for a limited time or from a
 * start-up coroutine that polls the socket. Both routes end in DisablePreloader, which deactivates
 * the node and drops the pending hides. Timers and coroutine belong to one task scope held by the
 * overlay.
 */
#include "client/core/PreLoader.h"

#include <algorithm>

#include "client/core/GS.h"
#include "engine/core/Node.h"
#include "engine/core/Random.h"

namespace client {

PreLoader* PreLoader::Inst = nullptr;

PreLoader::PreLoader(engine::Node& parent, GS& gs, engine::Random& random)
    : gs_(gs), random_(random), node_(&parent.AddChild("PreLoader")), loadTxt_(nullptr), tasks_(gs.GetLoop()) {
    Inst = this;
    // A full-screen dimmer that catches every touch while it shows.
    node_->size = {engine::kReferenceWidth, engine::kReferenceHeight};
    auto& dim = node_->AddImage();
    dim.tint = {0, 0, 0, 0.6f};
    engine::Node& label = node_->AddChild("loadTxt");
    label.size = {800, 60};
    label.position = {0, -120, 0};
    loadTxt_ = &label.AddText();
    loadTxt_->size = 32;
    loadTxt_->text = loadindStr[0];
}

PreLoader::~PreLoader() {
    // A newer overlay may have replaced Inst, and its pointer must survive this destructor.
    if (Inst == this) Inst = nullptr;
}

void PreLoader::EnablePreloader(float time, const std::string& customeMsg) {
    node_->scale = engine::Vec3::One();
    node_->SetActive(true);
    loadTxt_->text = customeMsg.empty() ? loadindStr[0] : customeMsg;
    std::erase_if(hides_, [](const engine::TimerHandle& hide) { return !hide.Active(); });
    hides_.push_back(tasks_.AfterReal(time, [this] { DisablePreloader(); }));
}

void PreLoader::DisablePreloader() {
    node_->SetActive(false);
    // A hide left over from an earlier show would otherwise cut a later one short. After shows of
    // 10 s and 30 s, the hide at 10 s also cancels the one at 30 s.
    for (auto& hide : hides_) hide.Cancel();
    hides_.clear();
}

void PreLoader::Start() {
    if (started_) return;
    started_ = true;
    tasks_.Start(StartupCycle());
}

engine::Task PreLoader::StartupCycle() {
    node_->scale = engine::Vec3::One();
    for (;;) {
        // The wait comes before the first check, so the cycle leaves the overlay alone for a
        // second even when the socket is already connected.
        co_await engine::WaitReal(1.0);
        if (gs_.isSocketConnected()) {
            DisablePreloader();
            co_return;
        }
        // Picks index 0 or 1. While the cycle runs, this also replaces a message set through
        // EnablePreloader.
        loadTxt_->text = loadindStr[static_cast<std::size_t>(random_.Range(0, 2))];
    }
}

bool PreLoader::IsShown() const { return node_->Active() && node_->scale.x != 0.0f; }

std::string PreLoader::LoadText() const { return loadTxt_->text; }

std::size_t PreLoader::ScheduledHides() const {
    return static_cast<std::size_t>(std::count_if(hides_.begin(), hides_.end(), [](const engine::TimerHandle& h) { return h.Active(); }));
}

}  // namespace client
