#pragma once
// The one way work that finishes elsewhere learns whether the object it
// reports to is still there. The object holds a Liveness and ends it as it
// goes (its destructor at the latest); whatever reports back to it carries a
// Token and checks alive() on the main thread, right before it touches the
// object. Tokens are copied and read on any thread.

#include <atomic>
#include <memory>

namespace engine {

class Liveness {
public:
    class Token {
    public:
        // A token of nothing: never alive.
        Token() = default;
        bool alive() const { return _flag != nullptr && _flag->load(); }

    private:
        friend class Liveness;
        explicit Token(std::shared_ptr<const std::atomic<bool>> flag) : _flag(std::move(flag)) {}
        std::shared_ptr<const std::atomic<bool>> _flag;
    };

    Liveness() : _flag(std::make_shared<std::atomic<bool>>(true)) {}
    ~Liveness() { end(); }
    Liveness(const Liveness&) = delete;
    Liveness& operator=(const Liveness&) = delete;

    Token token() const { return Token(_flag); }
    bool alive() const { return _flag->load(); }
    // Every token reads dead from now on.
    void end() { _flag->store(false); }

private:
    std::shared_ptr<std::atomic<bool>> _flag;
};

} // namespace engine
