#pragma once
// A Connection for tests: records every envelope sent; the connected flag is set by the test.
//
//   client::FakeConnection fake;
//   app.GetGS().SetConnection(&fake);
//   ... press a button ...
//   EXPECT_EQ(fake.SentNames(), (std::vector<std::string>{"leaveTable"}));

#include <string>
#include <vector>

#include "client/core/Connection.h"

namespace client {

class FakeConnection : public Connection {
public:
    bool connected = false;                 // what isSocketConnected() answers
    std::vector<OrderedJSON> sent;          // every envelope, oldest first

    void SendData(const OrderedJSON& envelope) override { sent.push_back(envelope); }
    bool isSocketConnected() const override { return connected; }

    // The "en" of every envelope sent, in order.
    std::vector<std::string> SentNames() const {
        std::vector<std::string> names;
        for (const auto& envelope : sent) {
            auto en = envelope.find("en");
            names.push_back(en != envelope.end() && en->is_string() ? en->get<std::string>() : "");
        }
        return names;
    }
    void Clear() { sent.clear(); }
};

}  // namespace client
