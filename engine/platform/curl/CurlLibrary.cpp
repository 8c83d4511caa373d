#include "engine/platform/curl/CurlLibrary.h"

// The entry points below are the functions themselves, not the checking
// macros that stand for them in callers.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "engine/platform/loader/LazyLibraries.h"

#include <poll.h>

#include <cstdarg>

namespace engine {
namespace platform {

// The soname has stayed the same since libcurl 7.16.
LAZY_LIBRARY(curlSymbol, curlAvailable, "libcurl", "libcurl.so.4")

namespace {

// The class of an option's argument, which libcurl encodes in its number.
enum class Argument { Long, Pointer, Function, Offset };

Argument argumentOf(int option) {
    if (option < CURLOPTTYPE_OBJECTPOINT) return Argument::Long;
    if (option < CURLOPTTYPE_FUNCTIONPOINT) return Argument::Pointer;
    if (option < CURLOPTTYPE_OFF_T) return Argument::Function;
    if (option < CURLOPTTYPE_BLOB) return Argument::Offset;
    return Argument::Pointer;
}

using AnyFunction = void (*)();

// Calls `set` with the one argument after `option` in `args`, read as the
// class libcurl itself reads it.
template <class Set>
auto forwardOption(int option, va_list args, const Set& set) {
    switch (argumentOf(option)) {
        case Argument::Long: return set(va_arg(args, long));
        case Argument::Function: return set(va_arg(args, AnyFunction));
        case Argument::Offset: return set(va_arg(args, curl_off_t));
        case Argument::Pointer: break;
    }
    return set(va_arg(args, void*));
}

} // namespace

} // namespace platform
} // namespace engine

using engine::platform::curlSymbol;

// The last named parameters below are libcurl's enums, as its own definitions
// have them; they are int-sized, so va_start finds the arguments after them.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wvarargs"
#endif

LAZY_FORWARD(curlSymbol, CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)

LAZY_FORWARD(curlSymbol, CURL*, curl_easy_init, (void), (), nullptr)
LAZY_FORWARD_VOID(curlSymbol, curl_easy_cleanup, (CURL * curl), (curl))
LAZY_FORWARD(curlSymbol, CURLcode, curl_easy_perform, (CURL * curl), (curl), CURLE_FAILED_INIT)

extern "C" const char* curl_easy_strerror(CURLcode code) {
    static const auto real = reinterpret_cast<decltype(&curl_easy_strerror)>(curlSymbol("curl_easy_strerror"));
    return real ? real(code) : "libcurl is not available";
}

extern "C" CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    static const auto real = reinterpret_cast<decltype(&curl_easy_setopt)>(curlSymbol("curl_easy_setopt"));
    if (!real) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    const CURLcode code =
        engine::platform::forwardOption(option, args, [&](auto value) { return real(curl, option, value); });
    va_end(args);
    return code;
}

// Every kind of information is answered through one pointer.
extern "C" CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    static const auto real = reinterpret_cast<decltype(&curl_easy_getinfo)>(curlSymbol("curl_easy_getinfo"));
    if (!real) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* answer = va_arg(args, void*);
    va_end(args);
    return real(curl, info, answer);
}

LAZY_FORWARD(curlSymbol, CURLM*, curl_multi_init, (void), (), nullptr)
LAZY_FORWARD(curlSymbol, CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi), CURLM_BAD_HANDLE)
LAZY_FORWARD(curlSymbol, CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* curl), (multi, curl), CURLM_BAD_HANDLE)
LAZY_FORWARD(curlSymbol, CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* curl), (multi, curl),
             CURLM_BAD_HANDLE)
LAZY_FORWARD(curlSymbol, CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running),
             CURLM_BAD_HANDLE)
LAZY_FORWARD(curlSymbol, CURLMsg*, curl_multi_info_read, (CURLM * multi, int* queued), (multi, queued), nullptr)
LAZY_FORWARD(curlSymbol, CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi), CURLM_BAD_HANDLE)

// Without the library there is nothing to wait for but the time-out; a
// transfer thread polling in a loop then sleeps instead of spinning.
extern "C" CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeout,
                                     int* ready) {
    static const auto real = reinterpret_cast<decltype(&curl_multi_poll)>(curlSymbol("curl_multi_poll"));
    if (real) return real(multi, extra, count, timeout, ready);
    ::poll(nullptr, 0, timeout);
    return CURLM_BAD_HANDLE;
}

LAZY_FORWARD(curlSymbol, CURLSH*, curl_share_init, (void), (), nullptr)
LAZY_FORWARD(curlSymbol, CURLSHcode, curl_share_cleanup, (CURLSH * share), (share), CURLSHE_INVALID)

// The kinds of data shared are ints; the rest are pointers.
extern "C" CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    static const auto real = reinterpret_cast<decltype(&curl_share_setopt)>(curlSymbol("curl_share_setopt"));
    if (!real) return CURLSHE_INVALID;
    va_list args;
    va_start(args, option);
    CURLSHcode code;
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE)
        code = real(share, option, va_arg(args, int));
    else if (option == CURLSHOPT_USERDATA)
        code = real(share, option, va_arg(args, void*));
    else
        code = real(share, option, va_arg(args, engine::platform::AnyFunction));
    va_end(args);
    return code;
}

LAZY_FORWARD(curlSymbol, struct curl_slist*, curl_slist_append, (struct curl_slist * list, const char* text),
             (list, text), nullptr)
LAZY_FORWARD_VOID(curlSymbol, curl_slist_free_all, (struct curl_slist * list), (list))
