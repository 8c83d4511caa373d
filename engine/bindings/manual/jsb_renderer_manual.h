#pragma once

// Hand-written additions to the "renderer" classes: the stage registry,
// effect properties and initialisation, node proxies of lights and cameras,
// and the vectors of cameras and views.
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/core/jsb_binding_shape.h"
#include "engine/bindings/manual/jsb_conversions.h"
#include "engine/foundation/RefVector.h"
#include "engine/renderer/core/EffectBase.h"
#include "engine/renderer/flow/NodeProxy.h"

#include <cstdint>
#include <string>

// Adds them to the classes that register_all_renderer made (it must have
// run first); creates "renderer" when it is missing.
bool register_all_renderer_manual(se::Object* obj);

// Pieces the rows of jsb_renderer_auto.cpp bind.
namespace jsb::renderer {

// Parameters, define values and passes have no script class: these answers
// are plain copies (or a null per pass), never objects of a missing class.
se::Value propertyCopy(engine::renderer::EffectBase* effect, const std::string& name, int32_t passIdx);
se::Value defineValue(engine::renderer::EffectBase* effect, const std::string& name, int32_t passIdx);
se::Value passPlaces(engine::renderer::EffectBase* effect);

// An invalid proxy's node data is gone: its matrix reads as null.
se::Value localMatrix(engine::renderer::NodeProxy* proxy);

// An array of the list's objects, each its script object (made once).
template <typename T>
se::Value objectList(const engine::RefVector<T>& list) {
    se::ScopedObjectRoot array(se::Object::createArrayObject(list.size()));
    se::Value element;
    for (size_t i = 0; i < list.size(); ++i) {
        native_ptr_to_seval(list[i], &element);
        array->setArrayElement(static_cast<uint32_t>(i), element);
    }
    return se::Value(array.get());
}

// A mask is never its own sub-handle: refused like an argument that does
// not convert, and nothing changes.
bool setClearSubHandle(se::State& s, const Site& site);
bool setRenderSubHandle(se::State& s, const Site& site);

// Give the classes the scripts' class-extension function as their "extend".
void extendAssemblerBase();
void extendAssembler();

} // namespace jsb::renderer
