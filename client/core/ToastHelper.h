#pragma once
// Short toasts through the device's toast overlay (engine::Device::ShowToast), which records them and
// raises its broadcast (automation reports each as {"event":"toast","text":...}).

#include <string>

namespace client {

struct ToastHelper {
    // `duration` is the platform's length code, passed through unchanged; every caller passes 2.
    // Needs GS::Inst (for its device); without it the toast is logged and dropped.
    static void ShowToast(const std::string& toastMsg, int duration);
};

}  // namespace client
