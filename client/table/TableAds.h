#pragma once
// The table's advertising duties, through the one front (AdsManager) when the ads are installed:
// a banner at the top right while the table is open, hidden while the bid panel, the score card, the winner
// screen, the chat or the viewers list covers the table and shown again when they close; an interstitial
// at the round's score card (R <= 30) and when the winner screen is left with "exit" (R <= 40).

#include "client/ads/AdsManager.h"

namespace client::table_ads {

inline void ShowTableBanner() {
    if (AdsManager::Inst) AdsManager::Inst->NETWORKA_ShowBanner(AdPolicy::kTableBanner);
}
inline void SetBannerVisible(bool visible) {
    if (AdsManager::Inst) AdsManager::Inst->NETWORKA_BannerVisibility(visible, false);
}
inline void DestroyBanner() {
    if (AdsManager::Inst) AdsManager::Inst->NETWORKA_BannerVisibility(false, true);
}
inline void InterstitialWithChance(int n) {
    if (AdsManager::Inst) AdsManager::Inst->showInterstitialAdWithChance(n);
}

}  // namespace client::table_ads
