/*
 * Prints the shop orders and then the withdrawals as text, lowest id first, each with the player's
 * public id. Both queries run inside one WithDb call on a store opened for this purpose, and the
 * callback's result becomes the command's result.
 */
#include "server/economy/OrdersCommand.h"

#include <filesystem>

#include "server/economy/EconomyDb.h"
#include "server/economy/Ticker.h"
#include "server/store/Sql.h"
#include "server/store/Store.h"

namespace server::economy {

bool PrintOrders(const std::string& db_path, std::ostream& out, std::string* error) {
    // A PostgreSQL target is not a file, so the existence test covers only the other targets; a
    // mistyped path ends here with a reason.
    if (!sql::IsPostgresTarget(db_path) && !std::filesystem::exists(db_path)) {
        if (error) *error = "no database at " + db_path;
        return false;
    }
    std::unique_ptr<Store> store = Store::Open(db_path, error);
    if (!store) return false;
    return store->WithDb([&](sql::Db& db) {
        if (!EnsureSchema(db, error)) return false;
        // The numbers passed to Int and Text below are positions in this SELECT, from 0 for o.id
        // to 14 for o.telephone, so a column inserted before the end shifts them. The inner join
        // leaves out an order whose account row does not exist.
        sql::Statement orders(db, "SELECT o.id, o.created, a.public_id, o.product_id, o.product_size, o.product_color, o.price, "
                                  "o.price_type, o.full_name, o.address, o.city, o.state, o.postal_code, o.country, o.telephone "
                                  "FROM shop_orders o JOIN accounts a ON a.id = o.account_id ORDER BY o.id");
        int count = 0;
        out << "orders:\n";
        while (orders.Row()) {
            ++count;
            out << "  #" << orders.Int(0) << " " << UtcStamp(orders.Int(1)) << " player " << orders.Text(2) << ": "
                << orders.Text(3) << " size \"" << orders.Text(4) << "\" colour \"" << orders.Text(5) << "\" for "
                << orders.Int(6) << " " << orders.Text(7) << "\n"
                << "     deliver to " << orders.Text(8) << ", " << orders.Text(9) << ", " << orders.Text(10) << ", "
                << orders.Text(11) << " " << orders.Text(12) << ", " << orders.Text(13) << ", telephone " << orders.Text(14)
                << "\n";
        }
        if (count == 0) out << "  (none)\n";
        sql::Statement withdrawals(db, "SELECT w.id, w.created, a.public_id, w.option_id, w.chips, w.amount, w.status "
                                       "FROM withdrawals w JOIN accounts a ON a.id = w.account_id ORDER BY w.id");
        // Starts again for the second list; otherwise one order and no withdrawals would suppress
        // the (none) line.
        count = 0;
        out << "withdrawals:\n";
        while (withdrawals.Row()) {
            ++count;
            out << "  #" << withdrawals.Int(0) << " " << UtcStamp(withdrawals.Int(1)) << " player " << withdrawals.Text(2)
                << ": option " << withdrawals.Int(3) << ", " << withdrawals.Int(4) << " chips for $" << withdrawals.Int(5)
                << ", " << withdrawals.Text(6) << "\n";
        }
        if (count == 0) out << "  (none)\n";
        return true;
    });
}

}  // namespace server::economy
