#pragma once
// In-app purchases for the scripts: load products by identifier, buy one and
// get the receipt in base64 for the game's server to check. Nothing is
// validated or stored here.

#include "engine/platform/system/ClassRegistry.h"

#include <string>

class IOSPlya {
public:
    // Calls back with false once the request has completed, whatever it found.
    static void loadProduct(const std::string& json, const engine::platform::ObjectRef& callbackId);
    // Calls back with true and the receipt, or false (and the error's text).
    static void buyProduct(const std::string& identifier, const engine::platform::ObjectRef& callbackId);
};
