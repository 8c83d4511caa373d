#pragma once
// The scripts' global class "XMLHttpRequest" over engine::XMLHttpRequest.

namespace se {
class Object;
class Class;
} // namespace se

extern se::Class* jsb_xmlhttprequest_XMLHttpRequest_class;

bool register_all_xmlhttprequest(se::Object* global);
