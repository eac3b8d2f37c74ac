/*
 * Turns the shop settings into the JSON the client reads, checks an order request against those
 * same settings, and charges chips for orders and withdrawals. CheckOrder builds an Order with the
 * catalogue's price, and PlaceOrder stores it without checking it again, so it needs an Order that
 * CheckOrder returned. PlaceOrder and RequestWithdrawal take the same path: open a transaction,
 * debit the account, insert a row carrying the ledger id of that debit, read the new balance,
 * commit. A ChargeResult is marked done only after the commit; otherwise it carries a refusal for
 * the player.
 */
#include "server/economy/Shop.h"

#include <algorithm>
#include <cctype>

#include "server/economy/EconomyDb.h"
#include "server/game/Wire.h"
#include "server/store/Sql.h"

namespace server::economy {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The member pointer lets one loop in CheckOrder check and fill all delivery fields. A further
// field needs a row in kFields, and its column must also be added to the INSERT in PlaceOrder.
struct Field {
    const char* key;
    const char* missing;     // the message for an empty field, as the client words it
    // Counted in bytes after trimming, so a two-byte UTF-8 letter counts twice.
    std::size_t max;
    std::string Order::*member;
};

constexpr std::size_t kMaxField = 200;

// The order matters to the player: the loop stops at the first field that fails, so with both
// country and city empty the answer is "Please enter country!".
const Field kFields[] = {
    {"full_name", "Please enter fullname!", 80, &Order::full_name},
    {"country", "Please enter country!", 60, &Order::country},
    {"address", "Please enter address!", kMaxField, &Order::address},
    {"city", "Please enter city!", 60, &Order::city},
    {"state", "Please enter state!", 60, &Order::state},
    {"postal_code", "Please enter postal code!", 12, &Order::postal_code},
    {"telephone", "Please enter telephone!", 24, &Order::telephone},
};

std::string Trim(std::string text) {
    // The parameter is unsigned char because std::isspace is undefined for the negative values
    // that bytes above 0x7f can have as plain char.
    const auto not_space = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
    // base() of the reverse hit points just past the last non-blank character. A text of blanks
    // only was already emptied by the line above, and this then erases an empty range.
    text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
    return text;
}

// Bytes from 0x80 up pass, so UTF-8 names and addresses are accepted, while a tab or line break
// inside a value is refused.
bool HasControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Letters, digits, blanks and hyphens, 3 to 10 of them, at least one digit ("SW1A 1AA", "75001", "K1A-0B1").
bool SanePostalCode(const std::string& code) {
    if (code.size() < 3 || code.size() > 10) return false;
    bool digit = false;
    for (unsigned char c : code) {
        if (std::isdigit(c)) digit = true;
        else if (!std::isalpha(c) && c != ' ' && c != '-') return false;
    }
    // A code of letters only, such as "ABC", gets through the loop and fails here.
    return digit;
}

// An optional leading '+', then digits with blanks, hyphens, dots or parentheses: 7 to 15 digits.
bool SaneTelephone(const std::string& phone) {
    int digits = 0;
    for (std::size_t i = 0; i < phone.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(phone[i]);
        if (std::isdigit(c)) ++digits;
        else if (c == '+' && i == 0) continue;
        else if (c != ' ' && c != '-' && c != '.' && c != '(' && c != ')') return false;
    }
    // Only digits count, not the punctuation: "555-0100" has 7 and passes, "555-010" has 6 and is
    // refused.
    return digits >= 7 && digits <= 15;
}

bool OneOf(const std::vector<std::string>& options, const std::string& value) {
    return std::find(options.begin(), options.end(), value) != options.end();
}

ordered_json Texts(const std::vector<std::string>& texts) {
    // Starts as an explicit array so that an empty list is sent as [] and not as null.
    ordered_json a = ordered_json::array();
    for (const std::string& t : texts) a.push_back(t);
    return a;
}

}  // namespace

ordered_json ShopListData(const EconomySettings& settings) {
    ordered_json products = ordered_json::array();
    for (const ShopProduct& p : settings.shop) {
        ordered_json row;
        row["_id"] = p.id;
        row["description"] = p.description;
        row["chip_price"] = p.chip_price;
        row["rdp_price"] = p.rdp_price;
        row["image"] = Texts(p.images);
        row["size"] = Texts(p.sizes);
        row["colors"] = Texts(p.colors);
        products.push_back(std::move(row));
    }
    ordered_json withdrawals = ordered_json::array();
    for (const WithdrawalOption& w : settings.withdrawals) {
        withdrawals.push_back(ordered_json{{"id", w.id}, {"chips", w.chips}, {"amount", w.amount}});
    }
    ordered_json data;
    data["shopDetails"] = std::move(products);
    data["withdrawals"] = std::move(withdrawals);
    return data;
}

// The first failed check decides the message. `refusal` is written only on failure and is
// dereferenced unchecked, so it must not be null.
std::optional<Order> CheckOrder(const json& data, const EconomySettings& settings, std::string* refusal) {
    auto refuse = [refusal](std::string why) {
        *refusal = std::move(why);
        return std::nullopt;
    };
    Order order;
    for (const Field& field : kFields) {
        const auto it = data.find(field.key);
        // A value of another JSON type counts as missing: a postal code sent as the number 75001
        // gets "Please enter postal code!".
        if (it == data.end() || !it->is_string()) return refuse(field.missing);
        std::string value = Trim(it->get<std::string>());
        if (value.empty()) return refuse(field.missing);
        if (value.size() > field.max) return refuse(std::string("The ") + field.key + " is too long.");
        if (HasControl(value)) return refuse(std::string("The ") + field.key + " holds characters that are not allowed.");
        order.*field.member = std::move(value);
    }
    if (!SanePostalCode(order.postal_code)) return refuse("Please enter a valid postal code.");
    if (!SaneTelephone(order.telephone)) return refuse("Please enter a valid telephone number.");

    const std::string shop_id = wire::ReadText(data, "shop_id", 64).value_or("");
    const ShopProduct* product = settings.FindProduct(shop_id);
    if (!product) return refuse("This product is no longer in the shop.");
    order.product_id = product->id;
    order.price_type = wire::ReadText(data, "price_type", 16).value_or("");
    if (order.price_type == "rdp") return refuse("RDP payments are not taken on this server. Please order with chips.");
    if (order.price_type != "chips") return refuse("Please choose how to pay.");
    // The client's price is only compared, never charged. If the catalogue went from 500 to 600
    // while the shop was open, a request with 500 is refused instead of costing the player 600
    // unannounced. An absent price becomes -1.
    if (wire::ReadInt(data, "price").value_or(-1) != product->chip_price) {
        return refuse("The price of this product has changed. Please open the shop again.");
    }
    order.price = product->chip_price;
    order.size = wire::ReadText(data, "product_size", 64).value_or("");
    // A product with sizes demands one of them, spelled exactly; a product without sizes demands
    // that none is sent. Colours below follow the same rule.
    if (product->sizes.empty() ? !order.size.empty() : !OneOf(product->sizes, order.size)) {
        return refuse("Please choose a size of this product.");
    }
    order.color = wire::ReadText(data, "product_color", 64).value_or("");
    if (product->colors.empty() ? !order.color.empty() : !OneOf(product->colors, order.color)) {
        return refuse("Please choose a colour of this product.");
    }
    return order;
}

ChargeResult PlaceOrder(sql::Db& db, std::int64_t account_id, const Order& order, std::int64_t now) {
    ChargeResult result;
    sql::Transaction tx(db);
    std::int64_t ledger_id = 0;
    // Debit runs only inside a begun transaction; otherwise the chips could be taken without being
    // tied to the order row. It also yields the ledger id that the row stores.
    const DebitResult debit = tx.begun() ? Debit(db, account_id, order.price, "shop_order", "shop order " + order.product_id, &ledger_id)
                                         : DebitResult::failed;
    if (debit == DebitResult::short_of_chips) {
        result.refusal = "You do not have enough chips for this product.";
        return result;
    }
    if (debit != DebitResult::done) {
        result.refusal = "The order could not be stored. Please try again.";
        return result;
    }
    sql::Statement st(db, "INSERT INTO shop_orders(account_id, product_id, price, price_type, product_size, product_color, "
                          "full_name, country, address, city, state, postal_code, telephone, ledger_id, created) "
                          "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    st.Bind(1, account_id).Bind(2, order.product_id).Bind(3, order.price).Bind(4, order.price_type).Bind(5, order.size)
        .Bind(6, order.color).Bind(7, order.full_name).Bind(8, order.country).Bind(9, order.address).Bind(10, order.city)
        .Bind(11, order.state).Bind(12, order.postal_code).Bind(13, order.telephone).Bind(14, ledger_id).Bind(15, now);
    const bool stored = st.Run();
    // Read straight after the insert, before Balance runs another statement on the same
    // connection.
    const std::int64_t id = st.LastInsertId();
    const std::optional<std::int64_t> balance = stored ? Balance(db, account_id) : std::nullopt;
    // A failed insert leaves `balance` empty, which skips the commit, so the debit is not
    // committed without its order.
    if (!balance || !tx.Commit()) {
        result.refusal = "The order could not be stored. Please try again.";
        return result;
    }
    result.done = true;
    result.balance = *balance;
    result.id = id;
    return result;
}

ChargeResult RequestWithdrawal(sql::Db& db, std::int64_t account_id, const WithdrawalOption& option, std::int64_t now) {
    ChargeResult result;
    sql::Transaction tx(db);
    std::int64_t ledger_id = 0;
    const DebitResult debit = tx.begun() ? Debit(db, account_id, option.chips, "withdrawal",
                                                 "withdrawal option " + std::to_string(option.id), &ledger_id)
                                         : DebitResult::failed;
    if (debit == DebitResult::short_of_chips) {
        result.refusal = "You do not have enough chips for this withdrawal.";
        return result;
    }
    if (debit != DebitResult::done) {
        result.refusal = "The withdrawal could not be stored. Please try again.";
        return result;
    }
    // Chips and amount are copied into the row beside the option id, so a later change of the
    // settings does not alter what was requested.
    sql::Statement st(db, "INSERT INTO withdrawals(account_id, option_id, chips, amount, status, ledger_id, created) "
                          "VALUES(?,?,?,?,'requested',?,?)");
    st.Bind(1, account_id).Bind(2, option.id).Bind(3, option.chips).Bind(4, option.amount).Bind(5, ledger_id).Bind(6, now);
    const bool stored = st.Run();
    const std::int64_t id = st.LastInsertId();
    const std::optional<std::int64_t> balance = stored ? Balance(db, account_id) : std::nullopt;
    // As in PlaceOrder, a failed insert or balance read skips the commit, and the debit with it.
    if (!balance || !tx.Commit()) {
        result.refusal = "The withdrawal could not be stored. Please try again.";
        return result;
    }
    result.done = true;
    result.balance = *balance;
    result.id = id;
    return result;
}

}  // namespace server::economy
