/*
 * Gives scripts a "loadFont" function that passes a family name and an optional source to the
 * engine's font loader and answers the name the loader returns. Registration finds the "jsb"
 * namespace object on the global and defines the function there.
 */
#include "engine/bindings/manual/jsb_platfrom_apple.h"

#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/canvas/FontLoading.h"

#include <optional>
#include <string>

namespace {

JSB_MODULE_ROWS()

bool JSB_loadFont(se::State& s) {
    const auto& args = s.args();
    if (args.empty()) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", 0, 1);
        return false;
    }
    // Null is the answer unless the loader returns a name, so a font that yields none gives script
    // null from a successful call.
    s.rval().setNull();
    std::string family;
    seval_to_std_string(args[0], &family);
    // Without a source only an already loaded family can answer; otherwise
    // the call goes on as for an empty path.
    std::string source;
    if (args.size() > 1) seval_to_std_string(args[1], &source);
    if (const std::optional<std::string> name = engine::loadFontFamily(family, source)) {
        s.rval().setString(*name);
    }
    return true;
}
JSB_FUNCTION("jsb", "loadFont", JSB_loadFont)

} // namespace

bool jsb_register_loadFont(se::Object* global) {
    se::Value holder;
    se::Object* jsb = jsb::namespaceObject(global, "jsb", &holder);
    jsb_this_module().defineFunctions("jsb", jsb);
    return true;
}

bool register_platform_bindings(se::Object* global) { return jsb_register_loadFont(global); }
