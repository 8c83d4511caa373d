#pragma once
// The scripts' global class "WebSocket" over engine::network::WebSocket.

namespace se {
class Object;
} // namespace se

bool register_all_websocket(se::Object* global);
