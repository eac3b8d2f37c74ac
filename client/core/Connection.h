#pragma once
// The core's view of the connection to the game server.
//
// The connection manager (client/net) implements this and registers itself with
// GS::Inst->SetConnection(this) when it is made (and SetConnection(nullptr) when it goes). Tests use
// FakeConnection (FakeConnection.h). Everything here runs on the loop's thread.
//
// Outbound: GS::SocketHandler_OnSocketEmit(en, data) builds the envelope {"en","did","token","data"}
// (that field order) and calls SendData with it; SendData logs it when debug logging is on (token
// redacted), wraps it (encrypting when the setting says so) and emits "req".
// Inbound: the implementation unwraps each "res" payload and calls GS::Inst->OnReceiveData(message).

#include "client/core/JSONObject.h"

namespace client {

class Connection {
public:
    virtual ~Connection() = default;

    virtual void SendData(const OrderedJSON& envelope) = 0;   // emit one request envelope as "req"
    virtual bool isSocketConnected() const = 0;               // the WebSocket is connected now
};

}  // namespace client
