#pragma once
// The prize shop, opened by the server's "shopList" ({shopDetails: products, withdrawals: cells}):
// one page per product (its pictures paged on their own, the description, a size and a colour choice,
// the delivery form and two order buttons), and a withdrawals tab of cells offering chips for money.
//
// Buttons (clickable as "ShopUI"): "next", "prev" (products; a swipe of more than 200 pixels does the
// same), "pnext", "pprev" (the page's pictures), "size<i>", "color<i>", "chipsubmit", "rdpsubmit",
// "tabShop", "tabWithdraw", "withdraw<i>", "close". An order checks the form in order (full name,
// country, address, city, state, postal code, telephone) and toasts the first empty field; otherwise the
// loading overlay (10 s) and "buyShopItem" with the form, shop_id, price and price_type ("chips" or
// "rdp"), product_size and product_color. The server checks everything again and charges its own price.
// Its answer "buyShopItem" closes the shop with the toast "Successfully !".

#include <string>
#include <vector>

#include "client/core/JSONObject.h"
#include "client/economy/EconomyRules.h"
#include "client/lobby/LobbyPicture.h"
#include "engine/core/Broadcast.h"
#include "engine/core/Node.h"

namespace client {

struct shopDetail {
    int index = 0;
    std::string _id;
    std::string description;
    int chip_price = 0;
    int rdp_price = 0;
    std::vector<std::string> image;
    std::vector<std::string> size;
    std::vector<std::string> colors;
    static shopDetail From(const JSONObject& obj, int index);
};

class ProductCell : public engine::Node {
public:
    explicit ProductCell(const std::string& address);
    lobby::PictureWidget* itemImg = nullptr;
protected:
    void OnAttached() override;
private:
    std::string address_;
};

class ShopCell : public engine::Node {
public:
    ShopCell();
    void Init(const shopDetail& detail);
    void onUIOptionClick(const std::string& str);
    void onScrollOptionClick(const std::string& str);
    void ChooseSize(int i);
    void ChooseColor(int i);
    economy::ShopForm Form() const;
    void Fill(const std::string& field, const std::string& text);   // automation and tests

    shopDetail detail;
    engine::Node* descriptionTxt = nullptr;
    engine::Node *full_name = nullptr, *country = nullptr, *address = nullptr, *city = nullptr, *state = nullptr,
                 *postal_code = nullptr, *telephone = nullptr;
    engine::Node* btnChipTxt = nullptr;
    engine::Node* btnRdpTxt = nullptr;
    engine::Node* productParent = nullptr;
    engine::Node* circleParent = nullptr;
    std::vector<ProductCell*> pictures;
    std::vector<engine::Node*> sizeOptions, colorOptions;
    std::string sizeText;       // the size shown by the choice
    std::string hashClrStr;     // the chosen colour text
    int noOfPage = 0;
    int page = 0;
    JSONObject AutomationState() const;

private:
    engine::Node& Field(const std::string& name, const std::string& placeholder, engine::Vec2 at, float width);
    void ShowPicture();
};

class WithdrawCell : public engine::Node {
public:
    WithdrawCell();
    void Init(const JSONObject& obj, int position);
    void OnBtnClick();
    engine::Node* coinImg = nullptr;
    engine::Node* coinTxt = nullptr;
    engine::Node* priceTxt = nullptr;
    int id = 0;
    long long amount = 0;
    long long chips = 0;
    static constexpr const char* kCoinSprites[] = {"coin", "chip-stack", "icon-chips"};
};

class ShopUI : public engine::Node {
public:
    static ShopUI* Inst;
    static ShopUI& Open(engine::Node& parent);   // the open one, or a new one under `parent`

    ShopUI();
    ~ShopUI() override;

    void InitList(const JSONObject& data);           // the products (shopDetails)
    void InitWithdrawals(const JSONObject& data);    // the withdrawal cells
    void onUIOptionClick(const std::string& str);
    void OnSwipe(float dx);
    void Close();
    ShopCell* Current() const;

    std::vector<ShopCell*> cellLists;
    std::vector<WithdrawCell*> withdrawCells;
    engine::Node* shopParent = nullptr;
    engine::Node* withdrawParent = nullptr;
    engine::Node* circleParent = nullptr;
    int noOfPage = 0;
    int page = 0;
    double _scrolbar = 0.0;
    bool withdrawTab = false;
    JSONObject AutomationState() const;

protected:
    void OnAttached() override;

private:
    void ShowPage();
    bool closing_ = false;
    engine::Subscription registry_sub_;
};

}  // namespace client
