#pragma once
// The application delegate's WeChat and QQ hooks. No sign-in service sits
// behind them: both answer yes and do nothing, and the delegate ignores the
// answers.

#include <string>

struct OpenURLOptions;

class wxjoj {
public:
    static bool didFinishLaunchingWithOptions() { return true; }
};

class qqjoj {
public:
    static bool openURL(const std::string& /*url*/, const OpenURLOptions& /*options*/) { return true; }
};
