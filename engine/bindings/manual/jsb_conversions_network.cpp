/*
 * Reads downloader settings from a script object and builds a script object for a download task.
 * The hints are all or nothing: the three keys are checked before the first field is written.
 */
#include "engine/bindings/manual/jsb_conversions_network.h"

bool seval_to_DownloaderHints(const se::Value& v, engine::network::DownloaderHints* ret) {
    SE_PRECONDITION2(v.isObject(), false, "Convert parameter to DownloaderHints failed!");
    se::Object* obj = v.toObject();
    se::Value count, timeout, suffix;
    // The chain stops at the first key that is missing or mistyped, so a timeout given as a string
    // also zeroes the task count and clears the suffix.
    const bool ok = obj->getProperty("countOfMaxProcessingTasks", &count) && count.isNumber() &&
                    obj->getProperty("timeoutInSeconds", &timeout) && timeout.isNumber() &&
                    obj->getProperty("tempFileNameSuffix", &suffix) && suffix.isString();
    if (!ok) {
        ret->countOfMaxProcessingTasks = 0;
        ret->timeoutInSeconds = 0;
        ret->tempFileNameSuffix.clear();
        return false;
    }
    ret->countOfMaxProcessingTasks = count.toUint32();
    ret->timeoutInSeconds = timeout.toUint32();
    ret->tempFileNameSuffix = suffix.toString();
    return true;
}

bool DownloadTask_to_seval(const engine::network::DownloadTask& v, se::Value* ret) {
    // Rooted until the three properties are set; the root ends when the function returns.
    se::ScopedObjectRoot obj(se::Object::createPlainObject());
    obj->setProperty("identifier", se::Value(v.identifier));
    obj->setProperty("requestURL", se::Value(v.requestURL));
    obj->setProperty("storagePath", se::Value(v.storagePath));
    ret->setObject(obj.get());
    return true;
}
