// The "Downloader" class of the object `jsb`: its class row and the rows of
// its constructor, finalizer and progress setter, whose bodies are in
// jsb_network_manual.cpp.
#include "engine/bindings/auto/jsb_network_auto.h"

#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_network_manual.h"

using engine::network::Downloader;

JSB_MODULE_ROWS()
JSB_CLASS(network, Downloader, Downloader, "Downloader", void)

JSB_PINNED_SITE(js_network_Downloader_constructor, __FILE__, __LINE__)
JSB_CUSTOM_CONSTRUCTOR(network, Downloader, js_network_Downloader_constructor, js_network_Downloader_finalize)

JSB_CUSTOM(network, Downloader, "setOnTaskProgress", setOnTaskProgress, jsb::setOnTaskProgress)

bool register_all_network(se::Object* obj) {
    se::Value holder;
    jsb_this_module().installClasses(jsb::namespaceObject(obj, "jsb", &holder));
    se::ScriptEngine::getInstance()->clearException();
    return true;
}
