#pragma once
// The path by which later results of the service classes reach the scripts:
// script text handed to an evaluation block, which queues it to the main
// thread. Callback calls are formatted as "native.callback(ID, VALUES...)".

#include "engine/platform/system/ClassRegistry.h"

#include <functional>
#include <string>
#include <vector>

using CallbackValues = std::vector<engine::platform::ObjectRef>;

// True and false in a value list, recognised by identity: a string "yes"
// made anywhere else is written as the string it is.
extern const engine::platform::ObjectRef OCVJSYes;
extern const engine::platform::ObjectRef OCVJSNo;

class OCVJS {
public:
    using EvalBlock = std::function<void(const std::string&)>;

    // Replaces the block; callable from any thread.
    static void initEval(const EvalBlock& block);
    // Hands the text to the block; dropped when none is installed.
    static void invokeEval(const std::string& text);
    // Formats a callback call and evaluates it. An empty string id does
    // nothing; an id that is missing or not a plain token logs the failure
    // line and evaluates nothing.
    static void invokeCall(const engine::platform::ObjectRef& callbackId, const CallbackValues& values);

    // "native.callback(ID, VALUES)", or false when the id cannot be written
    // as script (an empty string id gives false with *skip set).
    static bool formatCall(const engine::platform::ObjectRef& callbackId, const CallbackValues& values,
                           std::string* text, bool* skip);
    // A value as a script literal.
    static std::string formatValue(const engine::platform::ObjectRef& value);
    // A number as the system prints it: integers without a decimal point,
    // others in their shortest round-trip form.
    static std::string formatNumber(double value);
    // A single-quoted script string literal.
    static std::string quote(const std::string& utf8);
};

void OCVJSInvokeEval(const std::string& text);
void OCVJSInvokeCall(const engine::platform::ObjectRef& callbackId, const CallbackValues& values);

// The failure line of an evaluation that did not run or failed.
extern const char* const kEvaluationFailureLine;
