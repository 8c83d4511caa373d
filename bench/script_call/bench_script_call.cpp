// Cost of one call from script into a bound native method (0, 1 and 3 number
// arguments) and of a property getter, through the se:: binding entries and
// through raw V8 callbacks doing the same work (the floor); and of the Spine
// rows (a bone's getter and setter, a lookup whose result is already wrapped,
// a list of 100 bones) against raw callbacks over the same runtime objects.
#include <benchmark/benchmark.h>

#include "engine/bindings/auto/jsb_engine_spine_auto.h"
#include "engine/bindings/jswrapper/SeApi.h"
#include "engine/bindings/manual/jsb_conversions_spine.h"
#include "engine/spine/runtime/spine.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Both the wrapper and the raw callbacks run these few additions, so the time of a call is nearly
// all call overhead. The adders return the running total: on a new object add(2) gives 2, and
// add3(1, 2, 3) after it gives 8.
struct Accumulator {
    double value = 0;
    void tick() { value += 1; }
    double add(double a) { return value += a; }
    double add3(double a, double b, double c) { return value += a + b + c; }
};

// Null until registerBench runs during the engine's start; the constructor binding below names it,
// so it is declared ahead of the binding macros.
se::Class* s_accClass = nullptr;

// Strict on purpose of comparison: no coercion happens, so the string "1" fails just as it does in
// the raw callbacks' IsNumber test. On failure *out keeps its old value.
bool number(const se::Value& v, double* out) {
    if (!v.isNumber()) return false;
    *out = v.toNumber();
    return true;
}

// Wrapper bindings, in the shape of generated method bodies.
bool js_bench_Acc_constructor(se::State& s) {
    auto* acc = new (std::nothrow) Accumulator();
    s.thisObject()->setPrivateData(acc);
    // The entry marks the object as made by a script constructor. js_bench_Acc_finalize deletes
    // only pointers it finds in this map, so without the entry the Accumulator would leak.
    se::CtorCreatedNativePtrMap::emplace(acc);
    return true;
}
bool js_bench_Acc_finalize(se::State& s) {
    auto it = se::CtorCreatedNativePtrMap::find(s.nativeThisObject());
    if (it != se::CtorCreatedNativePtrMap::end()) {
        // The entry goes before the object does: the allocator may hand the same address out
        // again, and a stale entry would then claim ownership of something else.
        se::CtorCreatedNativePtrMap::erase(it);
        delete static_cast<Accumulator*>(s.nativeThisObject());
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(js_bench_Acc_finalize)
SE_BIND_CTOR(js_bench_Acc_constructor, s_accClass, js_bench_Acc_finalize)

bool js_bench_Acc_tick(se::State& s) {
    auto* cobj = static_cast<Accumulator*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_bench_Acc_tick : Invalid Native Object");
    size_t argc = s.args().size();
    // The count must match exactly; o.tick(1) reports an error and leaves the total alone.
    if (argc == 0) {
        cobj->tick();
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 0);
    return false;
}
SE_BIND_FUNC(js_bench_Acc_tick)

bool js_bench_Acc_add(se::State& s) {
    auto* cobj = static_cast<Accumulator*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_bench_Acc_add : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 1) {
        double a = 0;
        bool ok = number(args[0], &a);
        SE_PRECONDITION2(ok, false, "js_bench_Acc_add : Error processing arguments");
        s.rval().setNumber(cobj->add(a));
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 1);
    return false;
}
SE_BIND_FUNC(js_bench_Acc_add)

bool js_bench_Acc_add3(se::State& s) {
    auto* cobj = static_cast<Accumulator*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_bench_Acc_add3 : Invalid Native Object");
    const auto& args = s.args();
    size_t argc = args.size();
    if (argc == 3) {
        double a = 0, b = 0, c = 0;
        bool ok = number(args[0], &a);
        // &= does not short-circuit, so all three conversions run even after one fails. The total
        // changes only once every argument has passed, as add3 is called after the check.
        ok &= number(args[1], &b);
        ok &= number(args[2], &c);
        SE_PRECONDITION2(ok, false, "js_bench_Acc_add3 : Error processing arguments");
        s.rval().setNumber(cobj->add3(a, b, c));
        return true;
    }
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", (int)argc, 3);
    return false;
}
SE_BIND_FUNC(js_bench_Acc_add3)

bool js_bench_Acc_get_value(se::State& s) {
    auto* cobj = static_cast<Accumulator*>(s.nativeThisObject());
    SE_PRECONDITION2(cobj, false, "js_bench_Acc_get_value : Invalid Native Object");
    s.rval().setNumber(cobj->value);
    return true;
}
SE_BIND_PROP_GET(js_bench_Acc_get_value)

// Raw V8 callbacks: the same checks and work, nothing else.
Accumulator* rawThis(v8::Local<v8::Object> self) {
    // The count is tested first because V8 treats reading a field the object does not have as a
    // fatal error. A plain object used as the receiver therefore gives null, and the callback
    // returns without doing anything.
    if (self->InternalFieldCount() == 0) return nullptr;
    return static_cast<Accumulator*>(self->GetAlignedPointerFromInternalField(0));
}

// The raw objects have no finalizer; they live until the program ends.
std::vector<std::unique_ptr<Accumulator>> s_rawObjects;

void rawCtor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // The vector owns the object and the script object only borrows its address. When the vector
    // grows it moves the unique_ptrs, not the Accumulators, so addresses stored earlier stay
    // valid.
    s_rawObjects.push_back(std::make_unique<Accumulator>());
    info.This()->SetAlignedPointerInInternalField(0, s_rawObjects.back().get());
}
void rawTick(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Accumulator* acc = rawThis(info.This());
    // A bad receiver or argument count ends the call without an exception, and the script sees
    // undefined.
    if (acc == nullptr || info.Length() != 0) return;
    acc->tick();
}
void rawAdd(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Accumulator* acc = rawThis(info.This());
    // As<v8::Number>() is a cast, not a conversion, so IsNumber() has to be tested before it. The
    // length test comes first for the same reason of order: info[0] is looked at only when there
    // is one argument.
    if (acc == nullptr || info.Length() != 1 || !info[0]->IsNumber()) return;
    info.GetReturnValue().Set(acc->add(info[0].As<v8::Number>()->Value()));
}
void rawAdd3(const v8::FunctionCallbackInfo<v8::Value>& info) {
    Accumulator* acc = rawThis(info.This());
    if (acc == nullptr || info.Length() != 3) return;
    double v[3];
    for (int i = 0; i < 3; ++i) {
        // Leaving here happens before add3 runs, so a bad third argument does not add the first
        // two.
        if (!info[i]->IsNumber()) return;
        v[i] = info[i].As<v8::Number>()->Value();
    }
    info.GetReturnValue().Set(acc->add3(v[0], v[1], v[2]));
}
// The accessor sits on the prototype template, so the receiver, This(), is the object that carries
// the internal field. Reading RawAcc.prototype.value itself finds no field and gives undefined.
void rawGetValue(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
    Accumulator* acc = rawThis(info.This());
    if (acc == nullptr) return;
    info.GetReturnValue().Set(acc->value);
}

// A persistent handle, which must be reset while the isolate still exists; main does this before
// it destroys the engine.
v8::Global<v8::FunctionTemplate> s_rawTemplate;

// Runs as a register callback inside engine->start(), when there is a current isolate and context.
// It publishes Acc and RawAcc with the same member names, so one script body can drive either.
bool registerBench(se::Object* global) {
    s_accClass = se::Class::create("Acc", global, nullptr, _SE(js_bench_Acc_constructor));
    s_accClass->defineFunction("tick", _SE(js_bench_Acc_tick));
    s_accClass->defineFunction("add", _SE(js_bench_Acc_add));
    s_accClass->defineFunction("add3", _SE(js_bench_Acc_add3));
    // The null in the setter's place leaves the property with a getter alone, like the raw
    // accessor.
    s_accClass->defineProperty("value", _SE(js_bench_Acc_get_value), nullptr);
    s_accClass->defineFinalizeFunction(_SE(js_bench_Acc_finalize));
    s_accClass->install();

    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::FunctionTemplate> tmpl = v8::FunctionTemplate::New(isolate, rawCtor);
    tmpl->SetClassName(v8::String::NewFromUtf8Literal(isolate, "RawAcc"));
    // rawCtor writes field 0, so the slot has to be reserved here. Like the prototype entries
    // below, it must be set before GetFunction instantiates the template, after which V8 does not
    // accept changes.
    tmpl->InstanceTemplate()->SetInternalFieldCount(1);
    v8::Local<v8::ObjectTemplate> proto = tmpl->PrototypeTemplate();
    proto->Set(isolate, "tick", v8::FunctionTemplate::New(isolate, rawTick));
    proto->Set(isolate, "add", v8::FunctionTemplate::New(isolate, rawAdd));
    proto->Set(isolate, "add3", v8::FunctionTemplate::New(isolate, rawAdd3));
    proto->SetAccessor(v8::String::NewFromUtf8Literal(isolate, "value"), rawGetValue);
    s_rawTemplate.Reset(isolate, tmpl);
    global->_getJSObject()
        ->Set(context, v8::String::NewFromUtf8Literal(isolate, "RawAcc"), tmpl->GetFunction(context).ToLocalChecked())
        .Check();
    return true;
}

// ---- Spine: a skeleton of kSpineBones bones in a chain, reached through the
// "spine" rows (spineSkeleton, spineBone) and through raw callbacks that do
// the same checks and work and keep their own wrapper per runtime object
// (rawSkeleton, rawBone).
constexpr int kSpineBones = 100;

// Made by makeSkeleton before the engine starts. The skeleton refers to its data, so main deletes
// the skeleton first.
spine::SkeletonData* s_spineData = nullptr;
spine::Skeleton* s_skeleton = nullptr;
// Keyed by the runtime object's address. The handles are strong, so a wrapper is never collected
// while its entry stands, and the map stops growing once each of the 100 bones has been wrapped.
std::unordered_map<void*, v8::Global<v8::Object>> s_rawWrapped;
v8::Global<v8::FunctionTemplate> s_rawBoneTemplate;

// The field holds a bare address without a type, so T must be the type stored by the code that
// made the object: Bone in rawWrap, Skeleton in registerSpineBench.
template <typename T>
T* rawNative(v8::Local<v8::Object> self) {
    if (self->InternalFieldCount() == 0) return nullptr;
    return static_cast<T*>(self->GetAlignedPointerFromInternalField(0));
}

void rawBoneGetX(const v8::FunctionCallbackInfo<v8::Value>& info) {
    spine::Bone* bone = rawNative<spine::Bone>(info.This());
    if (bone == nullptr || info.Length() != 0) return;
    info.GetReturnValue().Set(static_cast<double>(bone->getX()));
}
void rawBoneSetX(const v8::FunctionCallbackInfo<v8::Value>& info) {
    spine::Bone* bone = rawNative<spine::Bone>(info.This());
    if (bone == nullptr || info.Length() != 1 || !info[0]->IsNumber()) return;
    const double x = info[0].As<v8::Number>()->Value();
    // NaN passes IsNumber(), so it needs its own test; the bone then keeps its old x.
    if (std::isnan(x)) return;
    // Narrowing to float can round a value such as 0.1, but the benchmark's 0 to 999 are exact.
    bone->setX(static_cast<float>(x));
}

// The one raw wrapper of a bone, made on first use.
v8::Local<v8::Object> rawWrap(v8::Isolate* isolate, spine::Bone* bone) {
    // A hit returns the same script object as before, so findBone and getBones agree on a bone's
    // identity. After the first run the benchmarks measure only this path, not the making of
    // objects.
    auto found = s_rawWrapped.find(bone);
    if (found != s_rawWrapped.end()) return found->second.Get(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Object> obj =
        s_rawBoneTemplate.Get(isolate)->InstanceTemplate()->NewInstance(context).ToLocalChecked();
    obj->SetAlignedPointerInInternalField(0, bone);
    // operator[] inserts an empty handle for the new key and Reset fills it.
    s_rawWrapped[bone].Reset(isolate, obj);
    return obj;
}

void rawSkeletonFindBone(const v8::FunctionCallbackInfo<v8::Value>& info) {
    spine::Skeleton* skeleton = rawNative<spine::Skeleton>(info.This());
    if (skeleton == nullptr || info.Length() != 1) return;
    // The argument is converted to a string rather than checked, so findBone(5) looks for a bone
    // named "5".
    v8::String::Utf8Value name(info.GetIsolate(), info[0]);
    spine::Bone* bone = skeleton->findBone(spine::String(*name, static_cast<size_t>(name.length())));
    if (bone == nullptr) {
        // Null means that no bone has the name; a wrong argument count gives undefined instead.
        info.GetReturnValue().SetNull();
        return;
    }
    info.GetReturnValue().Set(rawWrap(info.GetIsolate(), bone));
}
void rawSkeletonGetBones(const v8::FunctionCallbackInfo<v8::Value>& info) {
    spine::Skeleton* skeleton = rawNative<spine::Skeleton>(info.This());
    if (skeleton == nullptr || info.Length() != 0) return;
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    spine::Vector<spine::Bone*>& bones = skeleton->getBones();
    // The array is new on every call and only its elements are reused, so a call costs one array,
    // 100 map lookups and 100 element stores.
    v8::Local<v8::Array> arr = v8::Array::New(isolate, static_cast<int>(bones.size()));
    for (uint32_t i = 0, n = static_cast<uint32_t>(bones.size()); i < n; ++i)
        arr->Set(context, i, rawWrap(isolate, bones[i])).Check();
    info.GetReturnValue().Set(arr);
}

void makeSkeleton() {
    s_spineData = new spine::SkeletonData();
    spine::BoneData* parent = nullptr;
    for (int i = 0; i < kSpineBones; ++i) {
        const std::string name = "b" + std::to_string(i);
        // The new bone becomes the next one's parent: b0 has none, b1 hangs on b0 and b50 on b49.
        // Parents thus precede their children, and each index equals the bone's position in the
        // list.
        parent = new spine::BoneData(i, spine::String(name.c_str(), name.size()), parent);
        s_spineData->getBones().add(parent);
    }
    // Built after the loop, because the skeleton makes its bones from the data it is given.
    s_skeleton = new spine::Skeleton(s_spineData);
}

// Needs s_skeleton from makeSkeleton and the classes from register_all_engine_spine, so main
// registers it after that callback. It returns false if either object cannot be converted.
bool registerSpineBench(se::Object* global) {
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    se::Value skeleton, bone;
    // The name b50 exists only while kSpineBones is above 50; a smaller chain needs another name
    // here, at rawBone below and in the findBone benchmarks.
    if (!jsb::ResultConverter<spine::Skeleton*>::to(s_skeleton, &skeleton) ||
        !jsb::ResultConverter<spine::Bone*>::to(s_skeleton->findBone("b50"), &bone))
        return false;
    global->setProperty("spineSkeleton", skeleton);
    global->setProperty("spineBone", bone);

    v8::Local<v8::FunctionTemplate> boneTmpl = v8::FunctionTemplate::New(isolate);
    boneTmpl->InstanceTemplate()->SetInternalFieldCount(1);
    boneTmpl->PrototypeTemplate()->Set(isolate, "getX", v8::FunctionTemplate::New(isolate, rawBoneGetX));
    boneTmpl->PrototypeTemplate()->Set(isolate, "setX", v8::FunctionTemplate::New(isolate, rawBoneSetX));
    // Must be set before rawBone is made below, since rawWrap instantiates this template.
    s_rawBoneTemplate.Reset(isolate, boneTmpl);
    v8::Local<v8::FunctionTemplate> skeletonTmpl = v8::FunctionTemplate::New(isolate);
    skeletonTmpl->InstanceTemplate()->SetInternalFieldCount(1);
    skeletonTmpl->PrototypeTemplate()->Set(isolate, "findBone",
                                           v8::FunctionTemplate::New(isolate, rawSkeletonFindBone));
    skeletonTmpl->PrototypeTemplate()->Set(isolate, "getBones",
                                           v8::FunctionTemplate::New(isolate, rawSkeletonGetBones));
    v8::Local<v8::Object> rawSkeleton = skeletonTmpl->InstanceTemplate()->NewInstance(context).ToLocalChecked();
    rawSkeleton->SetAlignedPointerInInternalField(0, s_skeleton);
    v8::Local<v8::Object> js = global->_getJSObject();
    js->Set(context, v8::String::NewFromUtf8Literal(isolate, "rawSkeleton"), rawSkeleton).Check();
    js->Set(context, v8::String::NewFromUtf8Literal(isolate, "rawBone"), rawWrap(isolate, s_skeleton->findBone("b50")))
        .Check();
    return true;
}

// Many calls per run spread the cost of entering the script from C++ thinly: one entry is shared
// by 1000 calls.
constexpr int kCallsPerRun = 1000;

// Compiles a loop of kCallsPerRun calls on the object `make` gives and
// times one run per iteration; a call that hands out `elements` array
// elements also reports the time per element.
void runLoop(benchmark::State& state, const char* make, const char* body, int elements = 0) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The outer function makes the object once and returns the loop, so construction is not timed.
    // For BM_Wrapper_Call1 the inner part reads: for (var i = 0; i < 1000; ++i) { r = o.add(i); }
    // return r; where returning r keeps the result in use.
    std::string script = std::string("(function () { var o = ") + make +
                         "; return function () { var r = 0; for (var i = 0; i < " + std::to_string(kCallsPerRun) +
                         "; ++i) { " + body + " } return r; }; })()";
    se::Value fn;
    if (!engine->evalString(script.c_str(), -1, &fn) || !fn.isObject()) {
        state.SkipWithError("script failed");
        return;
    }
    se::AutoHandleScope scope;
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Function> run = fn.toObject()->_getJSObject().As<v8::Function>();
    for (auto _ : state) {
        // Frees the handle of each run's result. Without it they would pile up in the outer scope
        // for as long as the benchmark iterates.
        v8::HandleScope inner(isolate);
        benchmark::DoNotOptimize(run->Call(context, v8::Undefined(isolate), 0, nullptr));
    }
    // Seconds per script-to-native call (printed with an SI prefix, e.g. 25n).
    state.counters["per_call"] =
        benchmark::Counter(kCallsPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // With 100 elements the count is 1000 * 100 = 100000 per run: a run of 5 ms reports 5 us per
    // call and 50 ns per element.
    if (elements > 0)
        state.counters["per_element"] = benchmark::Counter(
            kCallsPerRun * elements, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The object is made but not called, so per_call here is the cost of one pass of the script loop,
// which the other rows include as well.
void BM_Loop_Empty(benchmark::State& s) { runLoop(s, "new Acc()", "r += i;"); }
// Each pair runs the same body on Acc and on RawAcc; the difference between the two is what the
// binding layer adds.
void BM_Wrapper_Call0(benchmark::State& s) { runLoop(s, "new Acc()", "o.tick();"); }
void BM_Raw_Call0(benchmark::State& s) { runLoop(s, "new RawAcc()", "o.tick();"); }
void BM_Wrapper_Call1(benchmark::State& s) { runLoop(s, "new Acc()", "r = o.add(i);"); }
void BM_Raw_Call1(benchmark::State& s) { runLoop(s, "new RawAcc()", "r = o.add(i);"); }
void BM_Wrapper_Call3(benchmark::State& s) { runLoop(s, "new Acc()", "r = o.add3(i, 1, 2);"); }
void BM_Raw_Call3(benchmark::State& s) { runLoop(s, "new RawAcc()", "r = o.add3(i, 1, 2);"); }
void BM_Wrapper_Getter(benchmark::State& s) { runLoop(s, "new Acc()", "r = o.value;"); }
void BM_Raw_Getter(benchmark::State& s) { runLoop(s, "new RawAcc()", "r = o.value;"); }

BENCHMARK(BM_Loop_Empty);
BENCHMARK(BM_Wrapper_Call0);
BENCHMARK(BM_Raw_Call0);
BENCHMARK(BM_Wrapper_Call1);
BENCHMARK(BM_Raw_Call1);
BENCHMARK(BM_Wrapper_Call3);
BENCHMARK(BM_Raw_Call3);
BENCHMARK(BM_Wrapper_Getter);
BENCHMARK(BM_Raw_Getter);

void BM_Wrapper_SpineGetX(benchmark::State& s) { runLoop(s, "spineBone", "r = o.getX();"); }
void BM_Raw_SpineGetX(benchmark::State& s) { runLoop(s, "rawBone", "r = o.getX();"); }
// Both setter rows write to the same runtime bone, b50, and leave its x at 999 after each run.
void BM_Wrapper_SpineSetX(benchmark::State& s) { runLoop(s, "spineBone", "o.setX(i);"); }
void BM_Raw_SpineSetX(benchmark::State& s) { runLoop(s, "rawBone", "o.setX(i);"); }
void BM_Wrapper_SpineFindBone(benchmark::State& s) { runLoop(s, "spineSkeleton", "r = o.findBone('b50');"); }
void BM_Raw_SpineFindBone(benchmark::State& s) { runLoop(s, "rawSkeleton", "r = o.findBone('b50');"); }
// The element count makes runLoop report per_element too.
void BM_Wrapper_SpineGetBones(benchmark::State& s) { runLoop(s, "spineSkeleton", "r = o.getBones();", kSpineBones); }
void BM_Raw_SpineGetBones(benchmark::State& s) { runLoop(s, "rawSkeleton", "r = o.getBones();", kSpineBones); }

BENCHMARK(BM_Wrapper_SpineGetX);
BENCHMARK(BM_Raw_SpineGetX);
BENCHMARK(BM_Wrapper_SpineSetX);
BENCHMARK(BM_Raw_SpineSetX);
BENCHMARK(BM_Wrapper_SpineFindBone);
BENCHMARK(BM_Raw_SpineFindBone);
BENCHMARK(BM_Wrapper_SpineGetBones);
BENCHMARK(BM_Raw_SpineGetBones);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Comes before start(), whose register callbacks already read s_skeleton.
    makeSkeleton();
    engine->addBeforeInitHook([] { JSBClassRegistry::init(); });
    engine->addAfterCleanupHook([] { JSBClassRegistry::destroy(); });
    engine->addRegisterCallback(registerBench);
    engine->addRegisterCallback(register_all_engine_spine);
    engine->addRegisterCallback(registerSpineBench);
    if (!engine->start()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The persistent handles go before the engine: releasing them at static destruction would
    // touch an isolate that is gone.
    s_rawTemplate.Reset();
    s_rawBoneTemplate.Reset();
    s_rawWrapped.clear();
    se::ScriptEngine::destroyInstance();
    delete s_skeleton;
    delete s_spineData;
    return 0;
}
