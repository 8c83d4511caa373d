#pragma once

// The shape of a generated binding, written once: native-this check, argument
// count, conversion of every argument before the verdict, the call, the result
// conversion, and the reports each failure writes. A module file then lists
// its classes (each once, with script name and parent) and its bindings one
// row each:
//
//     JSB_MODULE_ROWS()
//     JSB_CLASS(gfx, Texture, engine::renderer::Texture, "Texture", RenderTarget)
//     JSB_METHOD(gfx, Texture, "getWidth", getWidth, &Texture::getWidth)
//     JSB_METHOD(gfx, DeviceGraphics, "setBlendColor", setBlendColor,
//                [](DeviceGraphics* d, uint32_t rgba) { d->setBlendColor(rgba); },
//                [](DeviceGraphics* d, uint8_t r, uint8_t g, uint8_t b, uint8_t a) { ... })
//     JSB_PROPERTY(gfx, VertexBuffer, "_usage", prop_getUsage, &VertexBuffer::getUsage,
//                  prop_setUsage, &VertexBuffer::setUsage)
//     JSB_FUNCTION("jsb", "garbageCollect", JSB_garbageCollect)
//
// A row defines the body js_<module>_<Class>_<method> (or binds the
// hand-written body it names), whose reports carry that name and the row's
// file and line, and adds it under the script name to the class's rows. The
// module's registration callback walks the rows in declaration order
// (Module::installClasses, Module::defineFunctions). The C++ parameter types
// of a row's callable (after the native object) pick the converters; several
// callables are overloads tried in order.
//
// A module whose report texts differ by contract binds statics with a report
// policy of its own (jsb::Reports: wrong count, not converted, refused with a
// code). A parameter type may refuse a value before anything is converted
// (ArgConverter<T>::refuse), a callable may carry a rule asked once every
// argument has converted (jsb::checked), and a call may refuse after it ran
// (jsb::Verdict). The GL binding's rows are made this way (jsb_opengl_rules.h):
//
//     JSB_STATIC_REPORTING(gl, Context, "enable", enable, GLReports,
//                          jsb::checked(capabilityRule, [](GLEnumArg cap) { gl::Enable(cap); }))
#include "engine/bindings/manual/core/jsb_binding_bodies.h"
#include "engine/bindings/manual/core/jsb_binding_rows.h"
