/*
 * Shows the prizes as pages, each with its own options and delivery form, and the chip withdrawals
 * as a grid on a second tab. The shop's buttons and the registry's clicks go through
 * ShopUI::onUIOptionClick, which handles paging, tabs and closing and hands the remaining names to
 * the cell on the current page; a cell's own buttons call the cell directly. InitList and
 * InitWithdrawals build the cells from server data and can run again while the shop is open.
 * Orders and withdrawals end in an emitted event; the answers are not handled by these classes.
 */
#include "client/economy/ShopUI.h"

#include "client/core/GS.h"
#include "client/core/PreLoader.h"
#include "client/core/UIRegistry.h"
#include "client/lobby/LobbyWidgets.h"
#include "engine/core/Timer.h"
#include "engine/core/Tween.h"
#include "engine/core/Widgets.h"

namespace client {

ShopUI* ShopUI::Inst = nullptr;

namespace {

using lobby::MakeButton;
using lobby::MakeText;

// Reads a list of texts from a product. A missing key or a value that is no array gives an empty
// list. Elements go through their text form, so they need not be strings, and the quotes around
// that form are stripped: "XL" with its quotes becomes XL.
std::vector<std::string> Texts(const JSONObject& obj, const char* key) {
    std::vector<std::string> out;
    const auto it = obj.is_object() ? obj.find(key) : obj.end();
    if (it == obj.end() || !it->is_array()) return out;
    for (const JSONObject& e : *it) {
        std::string text = GS::TextForm(e);
        while (!text.empty() && text.front() == '"') text.erase(text.begin());
        while (!text.empty() && text.back() == '"') text.pop_back();
        out.push_back(text);
    }
    return out;
}

// Only for the swatch on screen: a text that is no colour is shown as white, while an order still
// sends the text as the server wrote it.
engine::Color SwatchColour(const std::string& text) {
    const auto rgba = economy::ParseHtmlColour(text);
    if (!rgba) return engine::Color::White();
    return engine::Color::FromRgba8((*rgba)[0], (*rgba)[1], (*rgba)[2], (*rgba)[3]);
}

constexpr engine::Color kChosen{1.0f, 0.84f, 0.35f, 1.0f};
constexpr engine::Color kPlain{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

// Missing prices become 0 and missing texts empty, so an incomplete product still gets its page.
// The index counts from 1, as InitList passes it.
shopDetail shopDetail::From(const JSONObject& obj, int index) {
    shopDetail d;
    d.index = index;
    d._id = GS::checkSTRINGParseAndGetValue(obj, "_id", "");
    d.description = GS::checkSTRINGParseAndGetValue(obj, "description", "");
    d.chip_price = GS::checkINTParseAndGetValue(obj, "chip_price", 0);
    d.rdp_price = GS::checkINTParseAndGetValue(obj, "rdp_price", 0);
    d.image = Texts(obj, "image");
    d.size = Texts(obj, "size");
    d.colors = Texts(obj, "colors");
    return d;
}

ProductCell::ProductCell(const std::string& address) : address_(address) { size = {300, 250}; }

// The constructor only stores the address; the picture is requested here, once the cell is part of
// the tree.
void ProductCell::OnAttached() {
    AddImage().picture = "panel-light";
    itemImg = &AddChild<lobby::PictureWidget>("itemImg", engine::Vec2{280, 230}, "icon-chips");
    // LoadDirectImage: the address unchanged (an image-server path or a full address).
    lobby::ShowReference(*itemImg, address_, false);
}

ShopCell::ShopCell() { size = {1100, 560}; }

// The node's name does double duty: Fill finds the field by it, and the length limit depends on
// it. "telephone" allows 24 characters, while "city" matches no special case and gets 60.
engine::Node& ShopCell::Field(const std::string& name, const std::string& placeholder, engine::Vec2 at, float width) {
    engine::Node& node = AddChild(name);
    node.position = {at.x, at.y, 0};
    node.size = {width, 46};
    node.AddImage().picture = "panel-light";
    auto& field = node.AddTextField();
    field.placeholder = placeholder;
    field.max_length = name == "postal_code" ? 12 : name == "telephone" ? 24 : name == "address" ? 200 : 60;
    auto& text = node.AddText();
    text.size = 20;
    text.align = engine::TextAlign::Left;
    text.wrap = engine::TextWrap::None;
    text.color = engine::Color::FromRgba8(30, 30, 36);
    return node;
}

// Builds the whole page and is meant to run once per cell; a new list gets new cells. The product
// is stored first, because the option handlers and the order read it later.
void ShopCell::Init(const shopDetail& d) {
    detail = d;
    // The pictures, paged with their own buttons and dots.
    productParent = &AddChild("productParent");
    productParent->position = {-310, 100, 0};
    productParent->size = {300, 250};
    for (const std::string& address : detail.image) {
        pictures.push_back(&productParent->AddChild<ProductCell>("ProductCell", address));
    }
    // A product without pictures still gets one cell, so pictures is never empty from here on and
    // indexing it by page is valid. noOfPage is the last index, not the count: three pictures give
    // 2, a single one gives 0.
    if (pictures.empty()) pictures.push_back(&productParent->AddChild<ProductCell>("ProductCell", ""));
    noOfPage = static_cast<int>(pictures.size()) - 1;
    MakeButton(*this, "pprev", "<", {-495, 100}, {44, 60}, engine::Color::White(), [this] { onScrollOptionClick("prev"); },
               "button-blue");
    MakeButton(*this, "pnext", ">", {-125, 100}, {44, 60}, engine::Color::White(), [this] { onScrollOptionClick("next"); },
               "button-blue");
    circleParent = &AddChild("circleParent");
    circleParent->position = {-310, -40, 0};
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        engine::Node& dot = circleParent->AddChild("dot" + std::to_string(i));
        // Centres the row of dots on its parent. Three pictures put them at (0 - 1) * 22 = -22, 0
        // and 22; two put them at -11 and 11.
        dot.position = {(static_cast<float>(i) - (static_cast<float>(pictures.size()) - 1) / 2.0f) * 22.0f, 0, 0};
        dot.size = {16, 16};
        dot.AddImage().picture = "button-round";
    }
    descriptionTxt = &MakeText(*this, "descriptionTxt", detail.description, {-310, -95}, {440, 64}, 20);

    MakeText(*this, "sizeLabel", "Size", {-495, -160}, {80, 40}, 20, engine::TextAlign::Left);
    // The row has room for six options; further sizes get no button. The lambda takes n by value,
    // as the loop counter is gone when the button is tapped.
    for (std::size_t i = 0; i < detail.size.size() && i < 6; ++i) {
        const int n = static_cast<int>(i);
        sizeOptions.push_back(&MakeButton(*this, "size" + std::to_string(i), detail.size[i],
                                          {-400 + 66.0f * static_cast<float>(i), -160}, {58, 42}, kPlain,
                                          [this, n] { ChooseSize(n); }, "button-purple"));
    }
    MakeText(*this, "colorLabel", "Colour", {-495, -215}, {90, 40}, 20, engine::TextAlign::Left);
    for (std::size_t i = 0; i < detail.colors.size() && i < 6; ++i) {
        const int n = static_cast<int>(i);
        engine::Node& option = MakeButton(*this, "color" + std::to_string(i), "", {-400 + 66.0f * static_cast<float>(i), -215},
                                          {50, 42}, kPlain, [this, n] { ChooseColor(n); }, "panel-light");
        engine::Node& swatch = option.AddChild("swatch");
        swatch.size = {34, 28};
        swatch.AddImage().tint = SwatchColour(detail.colors[i]);
        colorOptions.push_back(&option);
    }
    // The first size and colour are chosen in advance, so an order has a value for each list the
    // product offers. This has to follow the loops above, since the choice is checked against the
    // buttons already made.
    if (!detail.size.empty()) ChooseSize(0);
    if (!detail.colors.empty()) ChooseColor(0);

    MakeText(*this, "formTitle", "Delivery details", {265, 230}, {520, 40}, 24).GetText()->bold = true;
    full_name = &Field("full_name", "Full name", {265, 175}, 520);
    address = &Field("address", "Address", {265, 117}, 520);
    city = &Field("city", "City", {130, 59}, 250);
    state = &Field("state", "State", {400, 59}, 250);
    postal_code = &Field("postal_code", "Postal code", {130, 1}, 250);
    country = &Field("country", "Country", {400, 1}, 250);
    telephone = &Field("telephone", "Telephone", {265, -57}, 520);
    engine::Node& chips = MakeButton(*this, "chipsubmit", "", {130, -160}, {250, 84}, kPlain,
                                     [this] { onUIOptionClick("chipsubmit"); }, "button-green");
    btnChipTxt = &MakeText(chips, "btnChipTxt", "$" + std::to_string(detail.chip_price) + "\nCHIPS PRICE", {0, 0}, {240, 76}, 22);
    btnChipTxt->GetText()->bold = true;
    engine::Node& rdp = MakeButton(*this, "rdpsubmit", "", {400, -160}, {250, 84}, kPlain,
                                   [this] { onUIOptionClick("rdpsubmit"); }, "button-blue");
    btnRdpTxt = &MakeText(rdp, "btnRdpTxt", "$" + std::to_string(detail.rdp_price) + "\nRDP PRICE", {0, 0}, {240, 76}, 22);
    btnRdpTxt->GetText()->bold = true;
    // Comes last because it switches the pictures and tints the dots, which must exist by then.
    ShowPicture();
}

// The index is checked against the buttons, not the product's list: with eight sizes there are six
// buttons, so 6 is refused. The choice is kept as text, ready for the order.
void ShopCell::ChooseSize(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= sizeOptions.size()) return;
    for (std::size_t k = 0; k < sizeOptions.size(); ++k) sizeOptions[k]->GetImage()->tint = static_cast<int>(k) == i ? kChosen : kPlain;
    sizeText = detail.size[static_cast<std::size_t>(i)];
}

// Follows the same rule as ChooseSize. The tint goes on the button around the swatch, so the
// swatch keeps showing its own colour.
void ShopCell::ChooseColor(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= colorOptions.size()) return;
    for (std::size_t k = 0; k < colorOptions.size(); ++k) colorOptions[k]->GetImage()->tint = static_cast<int>(k) == i ? kChosen : kPlain;
    hashClrStr = detail.colors[static_cast<std::size_t>(i)];
}

// Brings the pictures and dots in line with page, so it has to run after each change of page. Init
// makes one dot per picture, which lets both loops use the same index.
void ShopCell::ShowPicture() {
    for (std::size_t i = 0; i < pictures.size(); ++i) pictures[i]->SetActive(static_cast<int>(i) == page);
    for (std::size_t i = 0; i < circleParent->ChildCount(); ++i) {
        circleParent->Child(i).GetImage()->tint = static_cast<int>(i) == page ? engine::Color::FromRgba8(40, 200, 90) : kPlain;
    }
}

// Pages through the pictures of this product only; the shop has its own page for the products.
// PageAfter receives the last valid index, not the number of pictures.
void ShopCell::onScrollOptionClick(const std::string& str) {
    if (GS::Inst) GS::Inst->PlaySFX(0);
    page = economy::PageAfter(str, page, noOfPage);
    ShowPicture();
}

// Needs Init to have run, since it reads the text fields. The values are given by position, so
// their order must match the members of economy::ShopForm; all of them are texts, and the compiler
// would not notice two that were swapped.
economy::ShopForm ShopCell::Form() const {
    auto text = [](const engine::Node* n) { return n->GetTextField()->text; };
    return economy::ShopForm{text(full_name), text(country), text(address), text(city), text(state), text(postal_code), text(telephone)};
}

// Looks for the field by the node name set in Field. A name that matches none changes nothing.
void ShopCell::Fill(const std::string& field, const std::string& value) {
    for (engine::Node* n : {full_name, country, address, city, state, postal_code, telephone}) {
        if (n->Name() == field) n->GetTextField()->SetText(value);
    }
}

// Sends the order for this product. The form is checked before the preloader goes up, so a
// rejected form shows only its toast and nothing is sent.
void ShopCell::onUIOptionClick(const std::string& str) {
    if (!GS::Inst) return;
    GS& gs = *GS::Inst;
    gs.PlaySFX(0);
    if (str != "chipsubmit" && str != "rdpsubmit") return;
    const economy::ShopForm form = Form();
    if (const auto toast = economy::CheckShopForm(form)) {
        gs.ShowToastMsg(*toast, 2);
        return;
    }
    // Only two names get this far, and just "chipsubmit" contains "chip". For a product at 500
    // chips or 20 rdp, that button sends price 500 with type "chips", the other price 20 with type
    // "rdp".
    const bool chips = str.find("chip") != std::string::npos;
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
    OrderedJSON data = OrderedJSON::object();
    data["full_name"] = form.full_name;
    data["country"] = form.country;
    data["address"] = form.address;
    data["city"] = form.city;
    data["state"] = form.state;
    data["postal_code"] = form.postal_code;
    data["telephone"] = form.telephone;
    data["shop_id"] = detail._id;
    data["price"] = chips ? detail.chip_price : detail.rdp_price;
    data["price_type"] = chips ? "chips" : "rdp";
    data["product_size"] = sizeText;
    data["product_color"] = hashClrStr;
    gs.SocketHandler_OnSocketEmit("buyShopItem", std::move(data));
}

// Needs Init to have run, as it reads the form and the labels. "pictures" lists the addresses from
// the server, while "picture" is what the image of the current page holds at this moment.
JSONObject ShopCell::AutomationState() const {
    const economy::ShopForm f = Form();
    return JSONObject{{"product", detail._id},
                      {"description", lobby::GetText(descriptionTxt)},
                      {"chipButton", lobby::GetText(btnChipTxt)},
                      {"rdpButton", lobby::GetText(btnRdpTxt)},
                      {"pictures", detail.image},
                      {"picturePage", page},
                      {"picture", pictures.empty() ? std::string() : pictures[static_cast<std::size_t>(page)]->itemImg->GetImage()->picture},
                      {"sizes", detail.size},
                      {"size", sizeText},
                      {"colors", detail.colors},
                      {"color", hashClrStr},
                      {"form", {{"full_name", f.full_name}, {"country", f.country}, {"address", f.address}, {"city", f.city},
                                {"state", f.state}, {"postal_code", f.postal_code}, {"telephone", f.telephone}}}};
}

WithdrawCell::WithdrawCell() { size = {240, 170}; }

void WithdrawCell::Init(const JSONObject& obj, int position) {
    id = GS::checkINTParseAndGetValue(obj, "id", 0);
    chips = GS::checkLONGParseAndGetValue(obj, "chips", 0);
    amount = GS::checkLONGParseAndGetValue(obj, "amount", 0);
    AddImage().picture = "panel-light";
    coinImg = &AddChild("coinImg");
    coinImg->position = {0, 35, 0};
    coinImg->size = {64, 64};
    constexpr int kSprites = static_cast<int>(std::size(kCoinSprites));
    // The position counts from 1 and wraps round the sprites. With four sprites, position 5 gives
    // 4 % 4 = 0, the first again. Adding kSprites before the second remainder keeps position 0 in
    // range too: -1 % 4 is -1 in C++, and (-1 + 4) % 4 = 3.
    coinImg->AddImage().picture = kCoinSprites[((position - 1) % kSprites + kSprites) % kSprites];
    coinTxt = &MakeText(*this, "coinTxt", "$" + GS::FormatNumber(amount), {0, -18}, {220, 34}, 26);
    coinTxt->GetText()->bold = true;
    coinTxt->GetText()->color = engine::Color::FromRgba8(30, 110, 50);
    priceTxt = &MakeText(*this, "priceTxt", GS::FormatNumber(chips) + " Coins", {0, -58}, {220, 30}, 20);
    priceTxt->GetText()->color = engine::Color::FromRgba8(40, 40, 48);
}

// Only the id is sent; the chips and the amount in the cell serve the display here.
void WithdrawCell::OnBtnClick() {
    if (!GS::Inst) return;
    GS::Inst->PlaySFX(0);
    if (PreLoader::Inst) PreLoader::Inst->EnablePreloader(10, "");
    OrderedJSON data = OrderedJSON::object();
    data["id"] = id;
    GS::Inst->SocketHandler_OnSocketEmit("withdrawChips", std::move(data));
}

// An open shop is returned as it stands, with its page and tab. While an old one fades out, Inst
// is already null, so this makes a new shop beside it.
ShopUI& ShopUI::Open(engine::Node& parent) {
    if (Inst) return *Inst;
    return parent.AddChild<ShopUI>("ShopUI");
}

ShopUI::ShopUI() { size = {engine::kReferenceWidth, engine::kReferenceHeight}; }

// By the time a closed shop is destroyed, a new one may have taken Inst; the comparison keeps that
// one registered.
ShopUI::~ShopUI() {
    if (Inst == this) Inst = nullptr;
}

// Builds the frame only; products and withdrawals come later through InitList and InitWithdrawals.
// ShowPage finds "prev", "next" and the two tabs by these node names, so a renamed button would no
// longer be updated. The picture buttons inside a cell are named "pprev" and "pnext" and so are
// not mistaken for them.
void ShopUI::OnAttached() {
    Inst = this;
    lobby::MakeBlur(*this);
    engine::Node& panel = lobby::MakePanel(*this, "panel", {1200, 680}, "PRIZE SHOP", 300, {500, 56}, 40);
    MakeButton(panel, "tabShop", "Prizes", {-480, 300}, {170, 52}, kPlain, [this] { onUIOptionClick("tabShop"); }, "tab-selected");
    MakeButton(panel, "tabWithdraw", "Withdraw", {-300, 300}, {170, 52}, kPlain, [this] { onUIOptionClick("tabWithdraw"); },
               "button-blue");
    MakeButton(panel, "close", "X", {565, 305}, {56, 56}, engine::Color::FromRgba8(180, 40, 40), [this] { onUIOptionClick("close"); },
               "icon-close");
    shopParent = &panel.AddChild("shopParent");
    shopParent->position = {0, -15, 0};
    shopParent->size = {1100, 560};
    auto& swipe = shopParent->AddPointerHandlers();
    // The distance runs from press to release: pressed at x = 700 and released at 500 gives -200,
    // a swipe to the left.
    swipe.on_end_drag = [this](const engine::PointerEvent& e) { OnSwipe(e.position.x - e.press_position.x); };
    MakeButton(panel, "prev", "<", {-570, -15}, {44, 90}, kPlain, [this] { onUIOptionClick("prev"); }, "button-orange");
    MakeButton(panel, "next", ">", {570, -15}, {44, 90}, kPlain, [this] { onUIOptionClick("next"); }, "button-orange");
    circleParent = &panel.AddChild("circleParent");
    circleParent->position = {0, -312, 0};
    withdrawParent = &panel.AddChild("withdrawParent");
    withdrawParent->position = {0, -15, 0};
    withdrawParent->SetActive(false);
    if (UIRegistry::Inst) {
        // The registry's clicks take the same path as the buttons, so the checks for closing and
        // for the open tab apply to them too. A shop that is fading out already reports itself as
        // not open.
        registry_sub_ = UIRegistry::Inst->Add(UIEntry{.name = "ShopUI",
                                                      .kind = UIKind::Popup,
                                                      .isOpen = [this] { return !closing_; },
                                                      .click = [this](const std::string& b) { onUIOptionClick(b); },
                                                      .state = [this] { return AutomationState(); }});
    }
    if (GS::Inst) GS::Inst->PlaySFX(5);
    // Starting values for the two tweens below: without them there would be nothing to grow or
    // fade in. OutBack overshoots the full size a little before it settles.
    scale = {0.9f, 0.9f, 1};
    alpha = 0.0f;
    engine::Tween::Scale(Handle(), 1.0f, 0.3).SetEase(engine::Ease::OutBack);
    engine::Tween::Fade(Handle(), 1.0f, 0.3);
}

// Can run again on an open shop. The cells of the previous list are destroyed and the vector is
// cleared together, because it holds plain pointers that do not own the cells.
void ShopUI::InitList(const JSONObject& data) {
    for (ShopCell* cell : cellLists) cell->Destroy();
    cellLists.clear();
    circleParent->DestroyChildren();
    if (!data.is_array()) return;
    // The last page index, not the count. The size becomes an int before 1 is taken off, so an
    // empty list gives -1, which is raised to 0, and not a huge unsigned number.
    noOfPage = std::max(0, static_cast<int>(data.size()) - 1);
    for (std::size_t i = 0; i < data.size(); ++i) {
        auto& cell = shopParent->AddChild<ShopCell>("ShopCell" + std::to_string(i));
        cell.Init(shopDetail::From(data[i], static_cast<int>(i) + 1));
        cellLists.push_back(&cell);
        engine::Node& dot = circleParent->AddChild("dot" + std::to_string(i));
        dot.position = {(static_cast<float>(i) - (static_cast<float>(data.size()) - 1) / 2.0f) * 24.0f, 0, 0};
        dot.size = {16, 16};
        dot.AddImage().picture = "button-round";
    }
    // Keeps the user's page across a refill where possible. Someone on page 4 of a list that now
    // has three products lands on min(4, 2) = 2, the last one.
    page = std::min(page, noOfPage);
    ShowPage();
}

// Lays out at most eight cells, four to a row. Cell 5 has i % 4 = 1 and i / 4 = 1, so it stands at
// x = -390 + 260 = -130 and y = 120 - 200 = -80.
void ShopUI::InitWithdrawals(const JSONObject& data) {
    for (WithdrawCell* cell : withdrawCells) cell->Destroy();
    withdrawCells.clear();
    if (!data.is_array()) return;
    for (std::size_t i = 0; i < data.size() && i < 8; ++i) {
        auto& cell = withdrawParent->AddChild<WithdrawCell>("WithdrawCell" + std::to_string(i));
        cell.position = {-390.0f + 260.0f * static_cast<float>(i % 4), 120.0f - 200.0f * static_cast<float>(i / 4), 0};
        cell.Init(data[i], static_cast<int>(i) + 1);
        const int n = static_cast<int>(i);
        // A transparent button as large as the cell makes the whole cell tappable. The tap goes
        // through the shop by number and not straight to the cell, so it is ignored once the shop
        // is closing.
        MakeButton(cell, "withdraw", "", {0, 0}, cell.size, engine::Color{1, 1, 1, 0}, [this, n] {
            onUIOptionClick("withdraw" + std::to_string(n));
        }, "");
        withdrawCells.push_back(&cell);
    }
}

// Null when the list is empty. The shop's tree owns the cell, so the pointer must not be kept
// beyond the next InitList or the closing of the shop.
ShopCell* ShopUI::Current() const {
    if (page < 0 || static_cast<std::size_t>(page) >= cellLists.size()) return nullptr;
    return cellLists[static_cast<std::size_t>(page)];
}

// Draws the state held in page, noOfPage and withdrawTab, so it has to run after a change to any
// of them. The cells are switched on and off, not rebuilt, so the size and colour chosen on
// another page are kept. The arrows need the prize tab and more than one page.
void ShopUI::ShowPage() {
    for (std::size_t i = 0; i < cellLists.size(); ++i) cellLists[i]->SetActive(!withdrawTab && static_cast<int>(i) == page);
    for (std::size_t i = 0; i < circleParent->ChildCount(); ++i) {
        circleParent->Child(i).GetImage()->tint = static_cast<int>(i) == page ? engine::Color::FromRgba8(40, 200, 90) : kPlain;
    }
    circleParent->SetActive(!withdrawTab);
    withdrawParent->SetActive(withdrawTab);
    if (engine::Node* prev = FindDescendant("prev")) prev->SetActive(!withdrawTab && noOfPage > 0);
    if (engine::Node* next = FindDescendant("next")) next->SetActive(!withdrawTab && noOfPage > 0);
    if (engine::Node* tab = FindDescendant("tabShop")) tab->GetImage()->picture = withdrawTab ? "button-blue" : "tab-selected";
    if (engine::Node* tab = FindDescendant("tabWithdraw")) tab->GetImage()->picture = withdrawTab ? "tab-selected" : "button-blue";
    // A single page has nowhere to scroll. The tween starts from the value reached so far, so a
    // quick second page change carries on from there and does not jump back.
    if (noOfPage > 0) {
        engine::Tween::Value(Handle(), _scrolbar, economy::PageScroll(page, noOfPage), 0.2, [this](double v) { _scrolbar = v; });
    }
}

// Ignored on the withdrawal tab, where it would turn the hidden prize pages, and when there is
// only one page.
void ShopUI::OnSwipe(float dx) {
    if (noOfPage <= 0 || withdrawTab) return;
    page = economy::PageAfterSwipe(dx, page, noOfPage);
    ShowPage();
}

// The shop tries its own names first and passes the rest to the product on show. After closing has
// begun all names are ignored, so no order can leave from a shop that is fading out.
void ShopUI::onUIOptionClick(const std::string& str) {
    if (closing_) return;
    if (str == "next" || str == "prev") {
        if (GS::Inst) GS::Inst->PlaySFX(0);
        page = economy::PageAfter(str, page, noOfPage);
        ShowPage();
    } else if (str == "close") {
        if (GS::Inst) GS::Inst->PlaySFX(0);
        Close();
    } else if (str == "tabShop" || str == "tabWithdraw") {
        if (GS::Inst) GS::Inst->PlaySFX(0);
        withdrawTab = str == "tabWithdraw";
        ShowPage();
    } else if (str.rfind("withdraw", 0) == 0) {
        // Cuts off the eight letters of "withdraw", so "withdraw3" leaves "3". The digit test
        // guards std::stoul, which throws on text without a number. The tab must be open as well,
        // so a registry click cannot withdraw from the hidden grid.
        const std::string rest = str.substr(8);
        if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos) return;
        const std::size_t i = std::stoul(rest);
        if (withdrawTab && i < withdrawCells.size()) withdrawCells[i]->OnBtnClick();
    } else if (ShopCell* cell = Current(); cell && !withdrawTab) {
        if (str == "pnext" || str == "pprev") {
            // Dropping the first letter turns "pnext" and "pprev" into "next" and "prev", the
            // names the cell's own buttons use.
            cell->onScrollOptionClick(str.substr(1));
        } else if (str.rfind("size", 0) == 0 && str.size() > 4 && std::isdigit(static_cast<unsigned char>(str[4]))) {
            // One digit is enough, since a cell has at most six size buttons: "size2" gives '2' -
            // '0' = 2. ChooseSize refuses a digit that has no button.
            cell->ChooseSize(str[4] - '0');
        } else if (str.rfind("color", 0) == 0 && str.size() > 5 && std::isdigit(static_cast<unsigned char>(str[5]))) {
            cell->ChooseColor(str[5] - '0');
        } else {
            // Whatever is left goes to the cell, which sends an order only for "chipsubmit" and
            // "rdpsubmit".
            cell->onUIOptionClick(str);
        }
    }
}

// Called by the close button and by the answer to a purchase; closing_ makes a second call
// harmless. Inst is given up at once, but the node lives on for the 0.3 s of the fade and is
// destroyed after that.
void ShopUI::Close() {
    if (closing_) return;
    closing_ = true;
    if (Inst == this) Inst = nullptr;
    if (GS::Inst) GS::Inst->PlaySFX(6);
    engine::Tween::Fade(Handle(), 0.0f, 0.3);
    engine::After(*this, 0.3, [this] { Destroy(); });
}

// "page" counts from 0 while "pages" is the number of products, so the last of three reads page 2
// of 3. "scroll" is the value of the running tween and can trail the page for 0.2 s. "product" is
// reported even while the withdrawal tab hides it.
JSONObject ShopUI::AutomationState() const {
    JSONObject cells = JSONObject::array();
    for (const WithdrawCell* c : withdrawCells) {
        cells.push_back({{"id", c->id}, {"coinTxt", lobby::GetText(c->coinTxt)}, {"priceTxt", lobby::GetText(c->priceTxt)}});
    }
    return JSONObject{{"page", page},
                      {"pages", cellLists.size()},
                      {"scroll", _scrolbar},
                      {"tab", withdrawTab ? "withdraw" : "shop"},
                      {"product", Current() ? Current()->AutomationState() : JSONObject()},
                      {"withdrawals", std::move(cells)}};
}

}  // namespace client
