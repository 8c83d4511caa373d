#pragma once

// Everything a binding needs from the script-engine wrapper.
#include "engine/bindings/jswrapper/Class.h"
#include "engine/bindings/jswrapper/HandleObject.h"
#include "engine/bindings/jswrapper/HelperMacros.h"
#include "engine/bindings/jswrapper/MappingUtils.h"
#include "engine/bindings/jswrapper/NativePtrConversions.h"
#include "engine/bindings/jswrapper/Object.h"
#include "engine/bindings/jswrapper/ScriptEngine.h"
#include "engine/bindings/jswrapper/StartState.h"
#include "engine/bindings/jswrapper/State.h"
#include "engine/bindings/jswrapper/Value.h"
