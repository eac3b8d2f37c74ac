/*
 * Passes a toast to the device held by GS, or logs a warning and drops it when GS does not exist.
 */
#include "client/core/ToastHelper.h"

#include <spdlog/spdlog.h>

#include "client/core/GS.h"
#include "engine/core/Device.h"

namespace client {

void ToastHelper::ShowToast(const std::string& toastMsg, int duration) {
    if (!GS::Inst) {
        spdlog::warn("[toast] no device to show \"{}\"", toastMsg);
        return;
    }
    GS::Inst->GetDevice().ShowToast(toastMsg, duration);
}

}  // namespace client
