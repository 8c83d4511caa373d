/*
 * Copies a manifest asset's fields into a fresh script object, passing the size as a double and
 * the download state as an integer, under a scoped root.
 */
#include "engine/bindings/manual/jsb_conversions_extension.h"

bool ManifestAsset_to_seval(const engine::extension::ManifestAsset& v, se::Value* ret) {
    se::ScopedObjectRoot obj(se::Object::createPlainObject());
    obj->setProperty("md5", se::Value(v.md5));
    obj->setProperty("path", se::Value(v.path));
    obj->setProperty("compressed", se::Value(v.compressed));
    obj->setProperty("size", se::Value(static_cast<double>(v.size)));
    obj->setProperty("downloadState", se::Value(static_cast<int32_t>(v.downloadState)));
    ret->setObject(obj.get());
    return true;
}
