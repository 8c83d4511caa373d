#pragma once
// The scripts' global class "XMLHttpRequest" over engine::XMLHttpRequest.

namespace se {
class Object;
} // namespace se

bool register_all_xmlhttprequest(se::Object* global);
