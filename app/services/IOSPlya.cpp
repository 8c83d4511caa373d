/*
 * Lets a script load store products and then buy one, handing back the receipt in base64. Both
 * calls share the StorePurchase held by StoreManager, which the first valid load creates, so
 * buyProduct finds nothing until a load has brought in products. Unusable JSON, a missing purchase
 * or an unknown identifier ends the call without invoking the callback.
 */
#include "app/services/IOSPlya.h"

#include "app/providers/StoreProvider.h"
#include "app/services/OCVJS.h"
#include "engine/foundation/JsonText.h"
#include "engine/foundation/Log.h"

#include <openssl/evp.h>
#include <rapidjson/document.h>

#include <set>
#include <vector>

using engine::platform::BridgeObject;
using engine::platform::ObjectRef;
using providers::StoreManager;
using providers::StorePurchase;

namespace {
// One line, no line breaks.
std::string base64(const std::vector<unsigned char>& bytes) {
    // Every 3 bytes, or part of 3, become 4 characters, and EVP_EncodeBlock adds a closing NUL.
    // For 5 bytes that is 4 * 2 + 1 = 9. The returned length is 8, and the resize drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(length));
    return out;
}
} // namespace

void IOSPlya::loadProduct(const std::string& json, const ObjectRef& callbackId) {
    rapidjson::Document list;
    if (!engine::parseJson(list, json) || !list.IsArray()) return;
    std::set<std::string> identifiers;
    // Items that are not strings are passed over, and the set merges duplicates.
    for (const auto& item : list.GetArray())
        if (item.IsString()) identifiers.insert(item.GetString());
    std::shared_ptr<StorePurchase> purchase = StoreManager::purchase();
    // The first load's identifiers stay.
    if (!purchase) {
        purchase = std::make_shared<StorePurchase>(identifiers);
        StoreManager::setPurchase(purchase);
    }
    purchase->requestProducts([callbackId] { OCVJSInvokeCall(callbackId, {OCVJSNo}); });
}

void IOSPlya::buyProduct(const std::string& identifier, const ObjectRef& callbackId) {
    engine::log("%s=======", identifier.c_str());
    const std::shared_ptr<StorePurchase> purchase = StoreManager::purchase();
    if (!purchase) return;
    // `chosen` points into this local list, so the list has to live until the product has been
    // given to buy. If an identifier occurs twice, the last one wins.
    const std::vector<providers::StoreProduct> products = purchase->products();
    const providers::StoreProduct* chosen = nullptr;
    for (const auto& product : products)
        if (product.identifier == identifier) chosen = &product;
    if (!chosen) return;
    const std::string receiptPath = StoreManager::receiptPath();
    purchase->buy(*chosen, [callbackId, receiptPath](const providers::StoreTransaction& transaction) {
        // An error is answered before the state is looked at, and it is the only refusal that
        // carries a text.
        if (transaction.hasError) {
            OCVJSInvokeCall(callbackId, {OCVJSNo, BridgeObject::string(transaction.errorDescription)});
            return;
        }
        std::vector<unsigned char> receipt;
        // Never true without a receipt to send.
        if (transaction.state == providers::StoreTransactionState::Purchased &&
            StoreManager::readReceipt(receiptPath, &receipt)) {
            OCVJSInvokeCall(callbackId, {OCVJSYes, BridgeObject::string(base64(receipt))});
            return;
        }
        OCVJSInvokeCall(callbackId, {OCVJSNo});
    });
}
