// The GL driver alone, started as the host starts it: the surfaceless
// context, a framebuffer of the view's size and formats, one program and one
// draw, and nothing else. bench/startup/run.sh runs it beside the host to
// tell the driver's share of a start from ours. With --script-engine it then
// starts V8 the least a script host can (platform, isolate, context, one
// expression), so the pair is the floor of any host that draws through this
// driver and runs scripts.
// Usage: startup_driver_floor [--script-engine] [WIDTHxHEIGHT, default 1334x750]
#include "engine/platform/gl/EGLContext.h"
#include "engine/platform/gl/GLDispatch.h"
#include "engine/platform/gl/HostFramebuffer.h"

#include <libplatform/libplatform.h>
#include <v8.h>

#include <cstdio>
#include <cstring>

namespace gl = engine::gl;
using engine::platform::EGLContext;
using engine::platform::HostFramebuffer;

namespace {
const char* const kVertexShader = "attribute vec2 a_position;\n"
                                  "void main() { gl_Position = vec4(a_position, 0.0, 1.0); }\n";
const char* const kFragmentShader = "precision mediump float;\n"
                                    "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }\n";

GLuint compile(GLenum type, const char* source) {
    const GLuint shader = gl::CreateShader(type);
    gl::ShaderSource(shader, 1, &source, nullptr);
    gl::CompileShader(shader);
    GLint ok = GL_FALSE;
    gl::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok == GL_TRUE ? shader : 0;
}

// Runs "0" in a fresh context; false when V8 did not give 0 back.
bool startScriptEngine() {
    std::unique_ptr<v8::Platform> platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();
    v8::Isolate::CreateParams params;
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    params.array_buffer_allocator = allocator.get();
    v8::Isolate* isolate = v8::Isolate::New(params);
    bool ok = false;
    {
        v8::Isolate::Scope isolateScope(isolate);
        v8::HandleScope handles(isolate);
        v8::Local<v8::Context> context = v8::Context::New(isolate);
        v8::Context::Scope contextScope(context);
        v8::Local<v8::String> source = v8::String::NewFromUtf8Literal(isolate, "0");
        v8::Local<v8::Script> script;
        v8::Local<v8::Value> result;
        ok = v8::Script::Compile(context, source).ToLocal(&script) && script->Run(context).ToLocal(&result) &&
             result->IsNumber() && result.As<v8::Number>()->Value() == 0;
    }
    isolate->Dispose();
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    return ok;
}
} // namespace

int main(int argc, char** argv) {
    int width = 1334, height = 750;
    bool withScriptEngine = false;
    if (argc > 1 && std::strcmp(argv[1], "--script-engine") == 0) {
        withScriptEngine = true;
        --argc;
        ++argv;
    }
    if (argc > 2 || (argc == 2 && (std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
                                   width > 16384 || height > 16384))) {
        std::fprintf(stderr, "usage: startup_driver_floor [--script-engine] [WIDTHxHEIGHT]\n");
        return 2;
    }
    std::unique_ptr<EGLContext> context = EGLContext::create(3);
    if (!context) context = EGLContext::create(2);
    HostFramebuffer framebuffer;
    if (!context || !framebuffer.create(width, height)) {
        std::fprintf(stderr, "startup_driver_floor: no GL context or framebuffer\n");
        return 1;
    }
    gl::ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    const GLuint program = gl::CreateProgram();
    gl::AttachShader(program, vertex);
    gl::AttachShader(program, fragment);
    gl::BindAttribLocation(program, 0, "a_position");
    gl::LinkProgram(program);
    GLint linked = GL_FALSE;
    gl::GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!vertex || !fragment || linked != GL_TRUE) {
        std::fprintf(stderr, "startup_driver_floor: the program did not build\n");
        return 1;
    }
    gl::UseProgram(program);
    const float triangle[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
    GLuint buffer = 0;
    gl::GenBuffers(1, &buffer);
    gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl::BufferData(GL_ARRAY_BUFFER, sizeof(triangle), triangle, GL_STATIC_DRAW);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);

    // Reading a pixel back waits for the draw; it covers the whole target.
    const std::vector<uint8_t> pixel = framebuffer.readPixels(width / 2, height / 2, 1, 1);
    if (pixel.size() != 4 || pixel[0] < 250 || gl::GetError() != GL_NO_ERROR) {
        std::fprintf(stderr, "startup_driver_floor: the draw did not land\n");
        return 1;
    }
    if (withScriptEngine && !startScriptEngine()) {
        std::fprintf(stderr, "startup_driver_floor: the script engine did not run\n");
        return 1;
    }
    std::printf("startup_driver_floor: drew %dx%d%s\n", width, height, withScriptEngine ? " and ran a script" : "");
    return 0;
}
