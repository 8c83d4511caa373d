// The outside service clients over their local providers, run through the
// host with a provider file; games record what reaches "native.callback".

#include "app/HostMain.h"
#include "app/providers/AppleIdProvider.h"
#include "app/tests/host/CallbackRecorder.h"
#include "engine/platform/loop/EventSource.h"
#include "engine/platform/system/ClassRegistry.h"
#include "tests/support/HostProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using servicetest::kRecorder;

// What one run of the host leaves behind. The tests compare `callbacks` for exact answers, search
// `host.out` for log lines and search `records` for what the providers were asked to do.
struct ServiceRun {
    HostRun host;
    std::vector<std::string> callbacks; // JSON of each callback's arguments
    std::string records;                // services.jsonl
};

// Runs `mainJs` with the provider file (none when empty) and the events.
ServiceRun runServices(const GameFolder& game, const std::string& mainJs, const std::string& providers,
                       const std::string& events = "", int frames = 40, bool fast = true) {
    // The recorder takes the place of the builtin adapter script. The game scripts below use
    // `call`, `called` and `native.calls` without defining them, so it has to be in the folder for
    // each run, and `main.js` holds just the test's own code.
    game.write("jsb-adapter/jsb-builtin.js", kRecorder);
    game.write("main.js", mainJs);
    std::vector<std::string> args = {"--frames", std::to_string(frames)};
    if (fast) args.push_back("--fast");
    // An empty string leaves the flag out altogether, so the host runs without a provider file.
    // That differs from "{}", which passes a file with no provider in it; the tests use both.
    if (!providers.empty()) {
        game.write("services.json", providers);
        args.insert(args.end(), {"--services", game.file("services.json")});
    }
    if (!events.empty()) {
        game.write("events.txt", events);
        args.insert(args.end(), {"--events", game.file("events.txt")});
    }
    ServiceRun run;
    run.host = runHost(args, game);
    // `linesWithPrefix` hands back each line without its prefix, so an entry is plain JSON such as
    // `[4,false]`, in the order the host printed them.
    run.callbacks = linesWithPrefix(run.host.out, "JS: cb ");
    // Read once the host has ended, so the records of the whole run are there.
    run.records = testsupport::readFile(game.writable() + "/services.jsonl");
    return run;
}

// Takes its argument by value, so the caller's list keeps its order. Used where answers come from
// several threads and only the set of them is fixed.
std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The records of one provider, in order.
std::string recordsOf(const ServiceRun& run, const std::string& provider) {
    std::string lines;
    // The prefix includes the closing quote of the name, so one provider's name can't match a
    // longer one that starts the same way. The prefix is cut from the lines found, so it is put
    // back to give whole records.
    for (const auto& line : linesWithPrefix(run.records, "{\"provider\":\"" + provider + "\""))
        lines += "{\"provider\":\"" + provider + "\"" + line + "\n";
    return lines;
}

// Only the script's own lines (the recorder prints what it receives) may
// show the secret.
void expectSecretAbsent(const ServiceRun& run, const std::string& secret) {
    // Collects the lines the host printed itself. A line shorter than four characters compares
    // unequal to "JS: " and is kept, so short native lines are searched too.
    std::string native;
    std::istringstream in(run.host.out);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 4, "JS: ") != 0) native += line + "\n";
    // The failure message prints the full output, script lines included, since the filtered text
    // alone would not show which step printed the secret.
    EXPECT_EQ(countOf(native, secret), 0u) << run.host.out;
    EXPECT_EQ(countOf(run.host.err, secret), 0u) << run.host.err;
    EXPECT_EQ(countOf(run.records, secret), 0u) << run.records;
}

// --- In-app purchases ---------------------------------------------------

const char* const kStore = R"({"store": {"receipt": "receipt.bin", "products": [
    {"id": "gem1", "outcome": "purchased"},
    {"id": "gem2", "outcome": "failed", "error": "Payment not allowed"},
    {"id": "gem3", "outcome": "restored"},
    {"id": "dup", "outcome": "failed", "error": "the first dup"},
    {"id": "dup", "outcome": "purchased"}]}})";

// Bytes with a zero and high bytes; base64 of them has '+', '/' and '='.
const std::string kReceipt = std::string("LOCAL-RECEIPT\0\xfb\xff", 16);
// What a script must receive for `kReceipt`. Its 16 bytes are five groups of three and one byte
// over, so the text has 24 characters and ends in two '='. The length given to the string above is
// needed because a plain C string would stop at the zero byte.
const char* const kReceiptBase64 = "TE9DQUwtUkVDRUlQVAD7/w==";

// Frame 1 makes three loads whose argument is no list of products (ids 1, 2 and 12) and a buy
// before any load has answered (id 3); the tests expect no callback for these. The real buys wait
// until loads 4 and 5 have both answered, and `bought` makes them run once. `globalThis.expected`
// must be set before this text runs, as the script closes the game by comparing the number of
// callbacks with it.
const char* const kStoreGame = R"JS(
var buy = function (id, cb) { call('IOSPlya', 'buyProducttarnowenaab:arg1:', id, cb); };
var load = function (list, cb) { call('IOSPlya', 'loadProducttarnowenaab:arg1:', list, cb); };
var bought = false;
globalThis.onTick = function (n) {
    if (n === 1) {
        load('not json', 1); load('{"gem1": 1}', 2); load('['.repeat(400000), 12); buy('gem1', 3);
        load('["gem1", "gem2", "gem3", "dup", "unknown"]', 4);
    }
    if (n === 2) load('["other"]', 5);
    if (called(4) && called(5) && !bought) {
        bought = n;
        buy('gem1', 6); buy('gem2', 7); buy('gem3', 8); buy('dup', 9); buy('unknown', 10); buy('other', 11);
    }
    // A third of a second after the last expected callback, stop: time for a
    // stray one to show.
    if (bought && native.calls.length >= globalThis.expected) {
        if (!globalThis.doneAt) globalThis.doneAt = n;
        if (n > globalThis.doneAt + 20) close();
    }
};
)JS";

// Store requests complete on worker threads, which a busy machine may not run
// for a while: a frame count in --fast mode is a few milliseconds. So these
// games run at the frame rate and stop themselves once their callbacks are in;
// the cap (about 20 s) only ends a run whose callbacks never come.
const int kStoreFrameCap = 1200;

// Puts the expected number of callbacks in front of the script: `storeGame(6)` starts with
// `globalThis.expected = 6;`. Too high a number makes the run last until the frame cap; too low a
// number starts the countdown to closing before the last answers are in.
std::string storeGame(size_t expected) {
    return "globalThis.expected = " + std::to_string(expected) + ";" + kStoreGame;
}

// Traces each outcome to its answer. A purchase gives true and the receipt, a failure gives false
// and its error text, and a restored product gives a bare false. Id "dup" is listed twice in the
// store and answers as purchased, so the later entry counts. Buys 10 and 11, for products the
// store doesn't offer, get no answer, which leaves six callbacks: 4 to 9.
TEST(InAppPurchases, OutcomesReachTheScriptsFromTheWorkerThreads) {
    GameFolder game;
    game.write("receipt.bin", kReceipt);
    const ServiceRun run = runServices(game, storeGame(6), kStore, "", kStoreFrameCap, false);
    ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
    // Purchases complete on threads of their own, in any order.
    EXPECT_EQ(
        sorted(run.callbacks),
        sorted({"[4,false]", "[5,false]", std::string("[6,true,\"") + kReceiptBase64 + "\"]",
                R"([7,false,"Payment not allowed"])", "[8,false]", std::string("[9,true,\"") + kReceiptBase64 + "\"]"}))
        << run.host.out << run.host.err;
    // The product name is logged for each buy call, whether or not a purchase follows: "gem1"
    // comes from buy 3, before the products are known, and again from buy 6. "unknown" comes from
    // buy 10.
    EXPECT_EQ(countOf(run.host.out, "\ngem1=======\n"), 2u) << run.host.out;
    EXPECT_EQ(countOf(run.host.out, "\nunknown=======\n"), 1u) << run.host.out;
    // The second load asks for the first load's products again.
    EXPECT_EQ(
        countOf(run.records,
                R"({"provider":"store","call":"request-products","products":["dup","gem1","gem2","gem3","unknown"]})"
                "\n"),
        2u)
        << run.records;
    // One purchase for "dup" although the store lists it twice.
    EXPECT_EQ(countOf(run.records, R"({"provider":"store","call":"buy","product":"dup"})"), 1u) << run.records;
    // Only gem1, gem2, gem3 and dup reach the store. The early buy 3 and the buys of "unknown" and
    // "other" leave no record, even where they leave a log line.
    EXPECT_EQ(countOf(run.records, R"("call":"buy")"), 4u) << run.records;
    expectSecretAbsent(run, kReceiptBase64);
}

TEST(InAppPurchases, NoReceiptOrNoProviderFileNeverAnswersTrue) {
    // Each case names the provider file and the full set of answers. The number of answers also
    // sets when the script closes, so a new case must list each callback it expects.
    struct Case {
        const char* providers;
        std::vector<std::string> callbacks;
    } cases[] = {
        // A purchase whose receipt cannot be read.
        {R"({"store": {"receipt": "missing.bin", "products": [{"id": "gem1", "outcome": "purchased"}]}})",
         {"[4,false]", "[5,false]", "[6,false]"}},
        {R"({"store": {"products": [{"id": "gem1", "outcome": "purchased"}]}})",
         {"[4,false]", "[5,false]", "[6,false]"}},
        // No file: a store with no products; loads still answer.
        {"", {"[4,false]", "[5,false]"}},
    };
    // A new folder for each case keeps the records and files of one run out of the next. A failed
    // ASSERT ends the whole test, so the later cases then don't run.
    for (const auto& c : cases) {
        GameFolder game;
        const ServiceRun run = runServices(game, storeGame(c.callbacks.size()), c.providers, "", kStoreFrameCap, false);
        ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
        EXPECT_EQ(sorted(run.callbacks), sorted(c.callbacks)) << c.providers << "\n" << run.host.out;
    }
}

// With "wait" set, the store holds its requests until a "complete store" event. The load from
// frame 1 is released at frame 8, and the buy that follows its answer at frame 60. The event at
// frame 61 finds nothing held. The script closes only after frame 61, so that third event still
// gets its turn.
TEST(InAppPurchases, HeldRequestsCompleteWhenReleased) {
    GameFolder game;
    game.write("receipt.bin", kReceipt);
    const std::string providers = R"({"store": {"wait": true, "receipt": "receipt.bin",
        "products": [{"id": "gem1", "outcome": "purchased"}]}})";
    // The load's worker thread has most of a second to answer before the buy
    // is released; the game ends once the buy has answered.
    const ServiceRun run =
        runServices(game,
                    "var buying = false; globalThis.onTick = function (n) {"
                    " if (n === 1) call('IOSPlya', 'loadProducttarnowenaab:arg1:', '[\"gem1\"]', 1);"
                    " if (n === 5 || n === 59) console.log('held ' + native.calls.length);"
                    " if (called(1) && !buying) {"
                    "   buying = true; call('IOSPlya', 'buyProducttarnowenaab:arg1:', 'gem1', 2); }"
                    " if (called(2) && n > 61) close(); };",
                    providers, "8 complete store\n60 complete store\n61 complete store\n", kStoreFrameCap, false);
    ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
    // At frame 5 the load has been made but its release at frame 8 hasn't come, so no callback has
    // arrived.
    EXPECT_EQ(countOf(run.host.out, "JS: held 0\n"), 1u) << run.host.out;
    // The buy waits for its release.
    EXPECT_EQ(countOf(run.host.out, "JS: held 1\n"), 1u) << run.host.out;
    // No sorting here: the script makes the buy only after the load has answered, so the order is
    // fixed.
    EXPECT_EQ(run.callbacks,
              std::vector<std::string>({"[1,false]", std::string("[2,true,\"") + kReceiptBase64 + "\"]"}));
    // Exactly one release comes up empty, which shows that the first two each found a request.
    EXPECT_EQ(countOf(run.host.out, "complete: no request of store is held"), 1u) << run.host.out;
}

// --- Sign in with Apple -------------------------------------------------

const char* const kAppleLogin = "call('AppleLoginMgr', 'logintarnowenaab:', 1);";

// Each case runs one login from frame 1. Codes 1000 to 1004 each have a log line of their own, a
// code outside that range logs "(null)", and a run without a provider file behaves like code 1000.
// In each of these the script sees just false, so the reason for a failure is found only in the
// log.
TEST(SignInWithApple, OutcomesGiveTheirCallbacksAndLogLines) {
    struct Case {
        const char* providers;
        std::vector<std::string> callbacks;
        const char* line; // logged before the callback; "" for none
    } cases[] = {
        {R"({"apple": {"user": "001234.abcd", "code": "code-SECRET-1", "token": "token-SECRET-2"}})",
         {R"([1,true,"code-SECRET-1","token-SECRET-2"])"},
         ""},
        {"", {"[1,false]"}, "授权请求失败未知原因..."},
        {R"({"apple": {"error": 1000}})", {"[1,false]"}, "授权请求失败未知原因..."},
        {R"({"apple": {"error": 1001}})", {"[1,false]"}, "用户取消了授权请求..."},
        {R"({"apple": {"error": 1002}})", {"[1,false]"}, "授权请求响应无效.."},
        {R"({"apple": {"error": 1003}})", {"[1,false]"}, "未能处理授权请求..."},
        {R"({"apple": {"error": 1004}})", {"[1,false]"}, "授权请求失败..."},
        {R"({"apple": {"error": 1005}})", {"[1,false]"}, "(null)"},
        // Another kind of credential answers nothing.
        {R"({"apple": {"credential": "password", "user": "u", "code": "c", "token": "t"}})", {}, ""},
    };
    for (const auto& c : cases) {
        GameFolder game;
        const ServiceRun run =
            runServices(game, std::string("globalThis.onTick = function (n) { if (n === 1) ") + kAppleLogin + " };",
                        c.providers, "", 6);
        ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
        // Compared as a whole list, so a second callback fails the case as well as a missing one.
        // For the password credential the list must be empty.
        EXPECT_EQ(run.callbacks, c.callbacks) << c.providers << "\n" << run.host.out;
        EXPECT_EQ(countOf(run.host.out, "\nAppleLoginMgr: init\n"), 1u) << run.host.out;
        // An empty `line` skips this check. Otherwise the text must stand directly before the
        // callback's line, which proves the log is written first and nothing comes between.
        if (*c.line) {
            EXPECT_EQ(countOf(run.host.out, std::string("\n") + c.line + "\nJS: cb "), 1u) << c.providers << "\n"
                                                                                           << run.host.out;
        }
        // The same single record is expected in all cases, also without a provider file: one login
        // makes one authorization request, and it asks for no scopes.
        EXPECT_EQ(recordsOf(run, "apple"), "{\"provider\":\"apple\",\"call\":\"authorization\",\"scopes\":[]}\n");
        expectSecretAbsent(run, "SECRET");
    }
}

// Both logins are held until the one event at frame 5, which releases them together. By then the
// second call has replaced the id of the first, so both answers carry id 2 and id 1 is never
// answered.
TEST(SignInWithApple, OverlappingRequestsAnswerTheLatestIdAndShareOnlyLogs) {
    GameFolder game;
    const ServiceRun run =
        runServices(game,
                    "globalThis.onTick = function (n) {"
                    " if (n === 1) { call('AppleLoginMgr', 'logintarnowenaab:', 1);"
                    "   call('AppleLoginMgr', 'logintarnowenaab:', 2); call('AppleLoginMgr', 'loginShare:', 'x'); } };",
                    R"({"apple": {"wait": true, "user": "u1", "code": "c", "token": "t"}})", "5 complete apple\n", 8);
    ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
    EXPECT_EQ(run.callbacks, std::vector<std::string>({R"([2,true,"c","t"])", R"([2,true,"c","t"])"}));
    // `loginShare:` writes these two lines and does nothing the script could see: the two
    // callbacks above are both accounted for by the logins.
    EXPECT_EQ(countOf(run.host.out, "AppleLoginMgr: loginShare\nAppl====eLogin======--=Appleinit==========\n"), 1u)
        << run.host.out;
}

// In this process: the callback reads "appleID" the moment it runs.
TEST(SignInWithApple, TheUserIsStoredBeforeTheCallback) {
    // Gives the script a way to read the stored user from inside its callback. The registry
    // belongs to this process, which is why the test calls `runGameHost` directly; a host started
    // as a separate process would not have the class.
    engine::platform::ClassRegistry::instance().addClassMethod<engine::platform::ObjectRef()>(
        "DefaultsProbe", "appleID",
        [] { return engine::platform::BridgeObject::string(providers::StandardUserDefaults::string("appleID")); });
    GameFolder game;
    game.write("jsb-adapter/jsb-builtin.js", kRecorder);
    // Replaces the recorder's `native.callback`, so this run prints "stored" lines in place of the
    // "JS: cb" lines the other tests look for.
    game.write("main.js", "native.callback = function (id, ok) {"
                          " console.log('stored ' + call('DefaultsProbe', 'appleID') + ' ' + ok); };"
                          "call('AppleLoginMgr', 'logintarnowenaab:', 1);");
    game.write("services.json", R"({"apple": {"user": "001234.abcd", "code": "c", "token": "t"}})");
    // A defaults file nested past any native stack is read as empty.
    ASSERT_TRUE(testsupport::writeFile(game.writable() + "/user-defaults.json", std::string(400000, '[')));
    std::vector<std::string> args = {"game-host",  "--frames",      "4",
                                     "--fast",     "--services",    game.file("services.json"),
                                     "--writable", game.writable(), game.path()};
    // `argv` points into the strings of `args`, so `args` must not be changed or go away until the
    // host has returned.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    testing::internal::CaptureStdout();
    const int status = runGameHost(static_cast<int>(args.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    // Removed before the first assertion after the run. ASSERT_EQ returns from the test on
    // failure, which would otherwise leave the probe class registered for the tests that follow in
    // this process.
    engine::platform::ClassRegistry::instance().removeClass("DefaultsProbe");
    ASSERT_EQ(status, 0) << out;
    // The id is already there while the callback runs, and the unreadable defaults file did not
    // keep it from being stored.
    EXPECT_EQ(countOf(out, "JS: stored 001234.abcd true\n"), 1u) << out;
}

} // namespace

namespace {

// --- Facebook ------------------------------------------------------------

TEST(FacebookSignIn, OutcomesGiveTheirCallbacksAndLogLines) {
    // Two logins per case show whether the client remembers a token. `asked` counts how often the
    // login manager was really used: 0 with a seeded token, 1 when the first login succeeds, and 2
    // when no login gives a token, since the second call then has to ask again.
    struct Case {
        const char* providers;
        std::vector<std::string> callbacks;
        std::vector<std::string> lines; // native lines in order
        size_t asked;                   // logins the login manager was asked for
    } cases[] = {
        // A current token answers at once, twice.
        {R"({"facebook": {"token": "seeded-SECRET", "login": "success", "loginToken": "other"}})",
         {R"([1,true,"seeded-SECRET"])", R"([2,true,"seeded-SECRET"])"},
         {},
         0},
        {R"({"facebook": {"login": "cancel"}})", {"[1,false]", "[2,false]"}, {"getTheMessaGe getget"}, 2},
        {R"({"facebook": {"login": "error", "error": "Network down"}})",
         {"[1,false]", "[2,false]"},
         {"getTheMessaGe getget"},
         2},
        {"", {"[1,false]", "[2,false]"}, {"getTheMessaGe getget"}, 2},
        // After a login the client holds the token: the second answers at once.
        {R"({"facebook": {"login": "success", "loginToken": "login-SECRET"}})",
         {R"([1,true,"login-SECRET"])", R"([2,true,"login-SECRET"])"},
         {"getTheMessaGe getget", "get sunccess token"},
         1},
    };
    for (const auto& c : cases) {
        GameFolder game;
        // Four frames lie between the two logins, so the first has answered before the second
        // starts. Logins that overlap behave differently and have a test of their own.
        const ServiceRun run = runServices(game,
                                           "globalThis.onTick = function (n) {"
                                           " if (n === 1) call('FBSDK', 'login:', 1);"
                                           " if (n === 5) call('FBSDK', 'login:', 2); };",
                                           c.providers, "", 9);
        ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
        EXPECT_EQ(run.callbacks, c.callbacks) << c.providers << "\n" << run.host.out;
        for (const auto& line : c.lines) EXPECT_NE(countOf(run.host.out, "\n" + line + "\n"), 0u) << line;
        // A case without lines is the one with a current token: the login manager's message must
        // then be missing altogether.
        if (c.lines.empty()) {
            EXPECT_EQ(countOf(run.host.out, "getTheMessaGe getget"), 0u) << run.host.out;
        }
        // Launch and activation are recorded whatever the provider file says, also when there is
        // none.
        EXPECT_NE(countOf(run.records, R"({"provider":"facebook","call":"launch"})"), 0u) << run.records;
        EXPECT_NE(countOf(run.records, R"({"provider":"facebook","call":"activate"})"), 0u) << run.records;
        EXPECT_EQ(
            countOf(run.records, R"({"provider":"facebook","call":"login","permissions":["public_profile","email"]})"),
            c.asked)
            << run.records;
        expectSecretAbsent(run, "SECRET");
    }
}

TEST(FacebookSignIn, LogoutDeletesTheSiteCookiesAndEventsAreRecorded) {
    GameFolder game;
    const std::string providers = R"({"facebook": {}, "cookies": [
        ".facebook.com\tTRUE\t/\tTRUE\t0\tc_user\t1",
        "#HttpOnly_facebook.com\tFALSE\t/\tTRUE\t0\txs\t2",
        "facebook.com\tFALSE\t/path\tFALSE\t0\tdeep\t3",
        ".www.facebook.com\tTRUE\t/\tFALSE\t0\tsub\t4",
        ".example.com\tTRUE\t/\tFALSE\t0\tother\t5"]})";
    const ServiceRun run = runServices(game,
                                       "call('FBSDK', 'logout');"
                                       "call('FBSDK', 'logPurchase:arg1:arg2:', 0.1, 'USD', 'gems');"
                                       "call('FBSDK', 'logCompleteRegistrationEvent:', 'email');",
                                       providers, "", 2);
    ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
    // Searched for as one block, so the records must follow each other in just this order. The
    // amount 0.1 comes back as 0.10000000149011612 because it passes through a single-precision
    // float on the way.
    EXPECT_NE(countOf(run.records,
                      R"({"provider":"facebook","call":"logout"}
{"provider":"facebook","call":"delete-cookie","url":"https://facebook.com/","name":"c_user"}
{"provider":"facebook","call":"delete-cookie","url":"https://facebook.com/","name":"xs"}
{"provider":"facebook","call":"purchase","amount":0.10000000149011612,"currency":"USD","parameters":[{"name":"fb_content_type","type":"string","value":"gems"}]}
{"provider":"facebook","call":"event","name":"fb_mobile_complete_registration","parameters":[{"name":"fb_registration_method","type":"string","value":"email"}]}
)"),
              0u)
        << run.records;
    // Exactly the two deletions above; a third would mean that a cookie of another path, host or
    // site was removed.
    EXPECT_EQ(countOf(run.records, "delete-cookie"), 2u) << run.records;
}

// Two logins are held while two URLs arrive. The first, at frame 3, has a scheme the Facebook
// entry lists and stops there. The one at frame 4 doesn't and goes on to LINE. The release at
// frame 5 then answers both logins with the later id, 2.
TEST(FacebookSignIn, OverlappingLoginsAnswerTheLatestIdAndURLsStopAtTheClient) {
    GameFolder game;
    const ServiceRun run =
        runServices(game,
                    "globalThis.onTick = function (n) { if (n === 1) { call('FBSDK', 'login:', 1); call('FBSDK', "
                    "'login:', 2); } };",
                    R"({"facebook": {"wait": true, "login": "success", "loginToken": "t", "schemes": ["fb123"]}})",
                    "3 open-url fb123://authorize?token=SECRET com.facebook.Facebook\n4 open-url line3rdp.x://a\n5 "
                    "complete facebook\n",
                    8);
    ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
    EXPECT_EQ(run.callbacks, std::vector<std::string>({R"([2,true,"t"])", R"([2,true,"t"])"}));
    // The URL is recorded without its query, which is what keeps the token in it out of the
    // records.
    EXPECT_NE(
        countOf(
            run.records,
            R"({"provider":"facebook","call":"open-url","url":"fb123://authorize","source":"com.facebook.Facebook","handled":true})"),
        0u)
        << run.records;
    // Taken by the Facebook client: the LINE client never sees it.
    EXPECT_EQ(countOf(run.records, R"({"provider":"line","call":"open-url","url":"fb123)"), 0u) << run.records;
    // LINE is offered the second URL but has no login under way, so it reports it as not handled.
    EXPECT_EQ(countOf(run.records, R"({"provider":"line","call":"open-url","url":"line3rdp.x://a","handled":false})"),
              1u)
        << run.records;
    expectSecretAbsent(run, "SECRET");
}

// --- LINE ----------------------------------------------------------------

TEST(LineSignIn, AppAndWebLoginsGiveTheirCallbacks) {
    // `via` follows from the "app" entry: true takes the login through the app, and without it the
    // login goes through the web. The last case has no provider file, and so shows the default
    // route and the default error text.
    struct Case {
        const char* providers;
        const char* via;
        const char* callback;
        const char* failure; // logged failure text; "" for none
    } cases[] = {
        {R"({"line": {"app": true, "login": "success", "token": "line-SECRET"}})", "app", R"([1,true,"line-SECRET"])",
         ""},
        {R"({"line": {"login": "success", "token": "line-SECRET"}})", "web", R"([1,true,"line-SECRET"])", ""},
        {R"({"line": {"app": true, "error": "User cancelled"}})", "app", "[1,false]", "User cancelled"},
        {"", "web", "[1,false]", "The operation couldn't be completed."},
    };
    for (const auto& c : cases) {
        GameFolder game;
        const ServiceRun run = runServices(
            game, "globalThis.onTick = function (n) { if (n === 1) call('LineSDKCORE', 'logintarnowenaab:', 1); };",
            c.providers, "", 5);
        ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
        EXPECT_EQ(run.callbacks, std::vector<std::string>({c.callback})) << c.providers << "\n" << run.host.out;
        // Joined into one string, so the count is 1 only when the two lines follow each other
        // directly.
        std::string lines = "LineSDKCORE: logintarnowenaab==========\nLineSDKCORE: startLogin==========\n";
        EXPECT_EQ(countOf(run.host.out, lines), 1u) << run.host.out;
        // Builds the exact run of lines that must end in the callback: the login notice, then the
        // error if there is one. An error logged after the callback would fail here.
        lines = "LineSDKCORE: didLogin==========\n";
        if (*c.failure) lines += std::string("LINE Login Failed with Error: ") + c.failure + "\n";
        EXPECT_EQ(countOf(run.host.out, lines + "JS: cb "), 1u) << run.host.out;
        EXPECT_EQ(countOf(run.records, std::string(R"({"provider":"line","call":"login","via":")") + c.via +
                                           R"(","permissions":["profile","openid"]})"),
                  1u)
            << run.records;
        expectSecretAbsent(run, "SECRET");
    }
}

// As with the other sign-ins, one slot holds the callback id: the release at frame 4 completes
// both logins, and both answer with id 2.
TEST(LineSignIn, OverlappingLoginsAnswerTheLatestId) {
    GameFolder game;
    const ServiceRun run =
        runServices(game,
                    "globalThis.onTick = function (n) { if (n === 1) {"
                    " call('LineSDKCORE', 'logintarnowenaab:', 1);"
                    " call('LineSDKCORE', 'logintarnowenaab:', 2); } };",
                    R"({"line": {"wait": true, "login": "success", "token": "t"}})", "4 complete line\n", 8);
    ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
    EXPECT_EQ(run.callbacks, std::vector<std::string>({R"([2,true,"t"])", R"([2,true,"t"])"}));
}

TEST(LineSharing, TextsOpenUnescapedURLsAndImagesReplaceThePasteboard) {
    GameFolder game;
    // A 2x2 PNG.
    const unsigned char png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                                 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02,
                                 0x00, 0x00, 0x00, 0xfd, 0xd4, 0x9a, 0x73, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44,
                                 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x44, 0x0c, 0x10, 0x0a,
                                 0x00, 0x1f, 0xee, 0x03, 0xfd, 0x8b, 0x5f, 0x14, 0xd4, 0x00, 0x00, 0x00, 0x00,
                                 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The size is passed along because the image contains zero bytes, at which a plain C string
    // would end.
    game.write("pic.png", std::string(reinterpret_cast<const char*>(png), sizeof png));
    // The script first puts "before" on the clipboard and reads it back after each image share.
    // That shows whether the share replaced the contents: the missing file must leave the text
    // alone, and the real image must push it out.
    const ServiceRun run = runServices(
        game,
        "var gm = function () { return call.apply(null, ['GM'].concat(Array.prototype.slice.call(arguments))); };"
        "var share = function (t) { call('LineSDKCORE', 'shareUrltarnowenaab:arg1:', t, 0); };"
        "share('hi%20there&x=1'); share('two words'); share('caf\\u00e9');"
        "gm('clipboardTextSettarnowenaab:', 'before');"
        "call('LineSDKCORE', 'shareImagetarnowenaab:', 'missing.png');"
        "console.log('after missing ' + gm('clipboardTextGettarnowenaab'));"
        "call('LineSDKCORE', 'shareImagetarnowenaab:', '" +
            game.file("pic.png") +
            "');"
            "console.log('after image ' + gm('clipboardTextGettarnowenaab'));"
            "call('LineSDKCORE', 'linejsomargtarnowenaab:arg1:', 1, 2);"
            "call('LineSDKCORE', 'linejostarnowenaab:arg1:', 1, 2);",
        "", "", 2);
    ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
    // The whole list of URLs opened. Of the three texts only the first gets through, with its
    // escapes and '&' untouched; the one with a space and the one with an accented letter open
    // nothing. Both image shares open LINE, even the one whose file is missing.
    EXPECT_EQ(recordsOf(run, "system"),
              R"({"provider":"system","call":"open-url","url":"line://msg/text/hi%20there&x=1"}
{"provider":"system","call":"open-url","url":"line://msg/image/com.apple.UIKit.pboard.general"}
{"provider":"system","call":"open-url","url":"line://msg/image/com.apple.UIKit.pboard.general"}
)");
    EXPECT_EQ(countOf(run.host.out, "JS: after missing before\n"), 1u) << run.host.out;
    EXPECT_EQ(countOf(run.host.out, "JS: after image undefined\n"), 1u) << run.host.out;
    // The log line comes with each of the three calls, so it doesn't tell whether a URL was
    // opened.
    EXPECT_EQ(countOf(run.host.out, "LineSDKCORE: shareUrltarnowenaab==========\n"), 3u);
    EXPECT_EQ(countOf(run.host.out, "LineSDKCORE: linejsomargtarnowenaab==========\nLineSDKCORE: linejostarnowenaab"),
              1u);
}

// --- Attribution -----------------------------------------------------------

TEST(Attribution, EventsKeysAndLaunchCalls) {
    // The arguments of the two sales calls differ in order: the checkout takes price, type, id and
    // currency, the purchase takes id, type, price and currency. The expected records below show
    // each value under its proper key.
    GameFolder game;
    const ServiceRun run =
        runServices(game,
                    "var af = function () { return call.apply(null, "
                    "['aflyerCore'].concat(Array.prototype.slice.call(arguments))); };"
                    "af('AF_Initiated_Checkouttarnowenaab:arg1:arg2:arg3:', 99, 'gem', 'p1', 'USD');"
                    "af('AF_Purchasetarnowenaab:arg1:arg2:arg3:', 'p2', 'coin', 1.5, 'JPY');"
                    "af('AF_CustomDatatarnowenaab:arg1:', 'level_up', '20');"
                    "['register', 'Register', 'Login', 'Update', 'Other'].forEach(function (e) {"
                    " af('AF_TrackEventtarnowenaab:', e); });"
                    "af('AF_SetCustomerUserIdtarnowenaab:', 'first'); af('AF_SetCustomerUserIdtarnowenaab:', 'second');"
                    "af('AF_Cehisttarnowenaab:', 1); af('AF_Tcemetagatarnowenaab:', 1);",
                    "{}", "", 2);
    ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
    // The complete record file, so an extra or misplaced record fails too. The launch records come
    // before those of the script. The checkout's 99 appears both as revenue and as price; custom
    // data always carries the currency THB and keeps its price as the string "20". Of the five
    // tracked names three give an event: "Other" gives none, and "register" and "Register" give
    // one between them. Only the first customer id is recorded.
    EXPECT_EQ(run.records, R"({"provider":"facebook","call":"launch"}
{"provider":"attribution","call":"start"}
{"provider":"attribution","call":"developer-key","set":false}
{"provider":"attribution","call":"app-id","set":false}
{"provider":"attribution","call":"debug","on":true}
{"provider":"attribution","call":"notification-authorization","options":7}
{"provider":"attribution","call":"register-remote-notifications"}
{"provider":"attribution","call":"start"}
{"provider":"facebook","call":"activate"}
{"provider":"attribution","call":"event","name":"af_initiated_checkout","values":[{"key":"af_content_id","type":"string","value":"p1"},{"key":"af_content_type","type":"string","value":"gem"},{"key":"af_revenue","type":"number","value":99},{"key":"af_currency","type":"string","value":"USD"},{"key":"af_price","type":"number","value":99}]}
{"provider":"attribution","call":"event","name":"af_purchase","values":[{"key":"af_content_id","type":"string","value":"p2"},{"key":"af_content_type","type":"string","value":"coin"},{"key":"af_revenue","type":"number","value":1.5},{"key":"af_currency","type":"string","value":"JPY"}]}
{"provider":"attribution","call":"event","name":"level_up","values":[{"key":"af_currency","type":"string","value":"THB"},{"key":"af_price","type":"string","value":"20"}]}
{"provider":"attribution","call":"event","name":"af_complete_registration","values":[{"key":"af_complete_registration","type":"string","value":"1"}]}
{"provider":"attribution","call":"event","name":"af_login","values":[{"key":"af_login","type":"string","value":"1"}]}
{"provider":"attribution","call":"event","name":"af_update","values":[{"key":"af_content_id","type":"string","value":"1"}]}
{"provider":"attribution","call":"customer-user-id","id":"first"}
)") << run.records;
    const char* const lines = "AppsFly======--=erjoj: init==========\n";
    EXPECT_EQ(countOf(run.host.out, lines), 1u) << run.host.out;
    EXPECT_EQ(countOf(run.host.out, "==============AF_Initiated_Checkout: revenue: 99\n"), 1u) << run.host.out;
    EXPECT_EQ(countOf(run.host.out, "A================AF_Purchasetarnowenaab: fsdafsfasf\nA--------------sfasf\n"), 1u);
    EXPECT_EQ(countOf(run.host.out, "A================F_CustomData: revenue: 20\n"), 1u);
    // Logged for all five tracked names, also for those that send no event.
    EXPECT_EQ(countOf(run.host.out, "A================AF_TrackEventtarnowenaab: asfsf===sf\n"), 5u);
    // Two calls and two log lines, but both name the first id: once set, it isn't replaced by
    // "second".
    EXPECT_EQ(countOf(run.host.out, "========setCustomerUserId: first\n"), 2u) << run.host.out;
    EXPECT_EQ(countOf(run.host.out, "A================applicationDidBecomeActive: ==adasd==sf\n"), 1u);
}

// Without a device id in the provider file nothing is called and no failure is logged. With one,
// the callback id decides: a number or a plain name is answered, while an empty string or text
// with punctuation gets no callback and a failure line.
TEST(Attribution, DeviceIdCallbacks) {
    struct Case {
        const char* providers;
        const char* cb; // script text
        std::vector<std::string> callbacks;
        bool failed; // the failure line is logged
    } cases[] = {
        {"{}", "1", {}, false},
        {R"({"attribution": {"deviceId": "abc"}})", "1", {R"([1,"abc"])"}, false},
        {R"({"attribution": {"deviceId": "abc"}})", "'cb_7'", {R"(["cb_7","abc"])"}, false},
        {R"({"attribution": {"deviceId": "abc"}})", "''", {}, true},
        {R"({"attribution": {"deviceId": "abc"}})", "'1);evil('", {}, true},
    };
    for (const auto& c : cases) {
        GameFolder game;
        // The global gives the name `cb_7` a value, so an id that reaches the script as a bare
        // name shows up in the recorder as the string "cb_7".
        const ServiceRun run = runServices(
            game,
            std::string("globalThis.cb_7 = 'cb_7'; call('aflyerCore', 'AF_appsFlyerIdtarnowenaab:', ") + c.cb + ");",
            c.providers, "", 3);
        ASSERT_EQ(run.host.status, 0) << run.host.out << run.host.err;
        // An empty list means that the callback must not run at all, which the failure line
        // checked below then has to explain in the last two cases.
        EXPECT_EQ(run.callbacks, c.callbacks) << c.providers << c.cb << "\n" << run.host.out;
        EXPECT_EQ(countOf(run.host.out, "A================AF_appsFlyerIdtarnowenaab: asfsfd==--=fsdff===sf\n"), 1u);
        EXPECT_EQ(countOf(run.host.out, "==========fail.=============="), c.failed ? 1u : 0u)
            << c.cb << "\n"
            << run.host.out << run.host.err;
    }
}

} // namespace

namespace {

// "complete" takes exactly one known provider name. A missing name, an unknown one and a second
// name all fail with the same message, which lists the names allowed.
TEST(ServiceEvents, CompleteLines) {
    struct Case {
        const char* line;
        const char* provider; // "" when the line is bad
    } cases[] = {
        {"5 complete store", "store"},
        {"5 complete apple", "apple"},
        {"5 complete attribution", "attribution"},
        {"5 complete", ""},
        {"5 complete bank", ""},
        {"5 complete line facebook", ""},
    };
    for (const auto& c : cases) {
        // A new event for each line, so a provider parsed from an earlier line can't make a later
        // case pass.
        engine::platform::HostEvent e;
        bool isEvent = false;
        std::string error;
        const bool good = engine::platform::parseEventLine(c.line, &e, &isEvent, &error);
        EXPECT_EQ(good, *c.provider != 0) << c.line;
        if (good) {
            EXPECT_EQ(e.provider, c.provider);
        } else {
            EXPECT_EQ(error, "complete needs a provider (apple, facebook, line, store or attribution)") << c.line;
        }
    }
}

} // namespace

namespace {

// A provider file that can't be used must stop the host with status 2 and a message on the error
// stream, and not run the game as if no file had been given.
TEST(ServiceProviderFile, UnreadableOrMalformedFilesStopTheHost) {
    struct Case {
        const char* text; // null: no such file
        const char* error;
    } cases[] = {
        {nullptr, "game-host: services: cannot read "},
        {"{\"store\": ", "game-host: services: "},
        {"[1, 2]", "not a JSON object"},
        {"{\"store\": [[[[", "game-host: services: "},
    };
    // Nesting far past the native stack of a recursive parser.
    const std::string deep = "{\"store\": " + std::string(400000, '[');
    // The long text replaces the short one in the table before the loop starts. The table holds
    // only a pointer, so `deep` must live until the loop has ended.
    cases[3].text = deep.c_str();
    for (const auto& c : cases) {
        GameFolder game;
        game.write("jsb-adapter/jsb-builtin.js", kRecorder);
        game.write("main.js", "");
        // For the null case the file isn't written, but the flag below still names it, so the host
        // is pointed at a file that doesn't exist.
        if (c.text) game.write("services.json", c.text);
        const HostRun run = runHost({"--frames", "1", "--fast", "--services", game.file("services.json")}, game);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(countOf(run.err, c.error), 0u) << run.err;
        // Compares pointers, not text, to pick out the deeply nested case. Its message must name
        // the limit of 256 levels, which shows that the parser stopped at its own bound.
        if (c.text == deep.c_str()) {
            EXPECT_NE(countOf(run.err, "nesting deeper than 256 levels"), 0u) << run.err;
        }
    }
}

} // namespace
