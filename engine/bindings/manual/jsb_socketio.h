#pragma once
// The scripts' global class "SocketIO" over engine::network::SIOClient.

namespace se {
class Object;
} // namespace se

bool register_all_socketio(se::Object* global);
