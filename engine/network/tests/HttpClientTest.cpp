// The HTTP client against the local test server: both paths, the header
// text, failures, the idle time-out and certificate pinning.

#include "NetworkTestSupport.h"

#include "engine/foundation/Scheduler.h"
#include "engine/host/FileUtilsLinux.h"
#include "engine/network/HttpClient.h"
#include "engine/platform/net/HttpTransfer.h"
#include "tests/support/OutputCapture.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;

namespace {

// What a test keeps of one response. The texts are copied, so they can be checked once the
// callback is over. `delivered` starts false and is set on success and on failure alike, which
// tells "answered with an error" from "not answered at all".
struct Outcome {
    bool delivered = false;
    bool succeeded = false;
    int64_t code = 0;
    std::string header;
    std::string body;
    std::string error;
};

// A request whose callback records its response into `out` (and `order`).
HttpRequest* makeRequest(const std::string& url, Outcome* out, std::vector<std::string>* order = nullptr,
                         HttpRequest::Type type = HttpRequest::Type::GET) {
    // The new request carries one reference, which belongs to the caller: every test pairs this
    // with its own release().
    auto* request = new HttpRequest();
    request->setUrl(url);
    request->setRequestType(type);
    // `out` and `order` are captured as bare pointers, so both must live until the callback has
    // run or been cleared. The URL is captured by value.
    request->setResponseCallback([out, order, url](HttpClient*, HttpResponse* response) {
        out->delivered = true;
        out->succeeded = response->isSucceed();
        out->code = response->getResponseCode();
        // Copied by iterator range and not as a C string, so a zero byte inside the header or body
        // does not cut the copy short.
        out->header.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
        out->body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
        out->error = response->getErrorBuffer();
        // Several requests can share one `order`; it then lists their URLs in the order of
        // delivery, which may differ from the order of sending.
        if (order) order->push_back(url);
    });
    return request;
}

// Linux keeps one directory per thread of the process under /proc/self/task. The count includes
// the calling thread, so it means something only against an earlier count.
size_t threadCount() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory() ? 1 : 0;
    return n;
}

// A joined thread leaves the task list a moment after the join returns.
bool threadCountBecomes(size_t n) {
    // Waits for exactly `n`: a count that settles below it fails just as one that stays above it.
    return testsupport::runMainThreadUntil([n] { return threadCount() == n; });
}

// Counts matches that do not overlap, as each search starts behind the previous match: "aa" is
// found twice in "aaaa". The needle must not be empty, because its length is what moves the search
// on.
size_t occurrences(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

// Adds a blocking round trip to the server fixture, for tests that look only at the final outcome.
// Tests that act while a transfer is still running build their requests by hand.
class HttpClientTest : public NetworkTest {
protected:
    // Sends on the immediate path and runs the main thread until the callback has filled `out`.
    // The wait comes before the return because the callback writes into this frame's local.
    Outcome fetch(const std::string& url, HttpRequest::Type type = HttpRequest::Type::GET,
                  const std::string& body = std::string(), float timeout = 10.0f) {
        Outcome out;
        HttpRequest* request = makeRequest(url, &out, nullptr, type);
        request->setRequestData(body.data(), body.size());
        request->setTimeout(timeout);
        HttpClient::getInstance()->sendImmediate(request);
        // The test's reference can go while the transfer is still running, since the send holds
        // one of its own.
        request->release();
        EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return out.delivered; })) << url;
        return out;
    }
};

// The first request is held at a gate on the server, so the second could finish early only if the
// queue ran them side by side.
TEST_F(HttpClientTest, QueuedRequestsRunOneAtATimeInOrder) {
    std::vector<std::string> order;
    Outcome first, second;
    HttpRequest* a = makeRequest(server().url("/hold/queued"), &first, &order);
    HttpRequest* b = makeRequest(server().url("/echo"), &second, &order);
    HttpClient::getInstance()->send(a);
    HttpClient::getInstance()->send(b);
    a->release();
    b->release();
    // Half a second of main thread time gives an answer that came too early the chance to show up
    // before the check below.
    testsupport::runMainThreadFor(0.5);
    EXPECT_FALSE(first.delivered);
    testsupport::httpGet(server().url("/release/queued"));
    // Waiting for the second is enough: if the queue keeps its order, the first has been delivered
    // by then, and `order` confirms it.
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return second.delivered; }));
    EXPECT_EQ(order, (std::vector<std::string>{server().url("/hold/queued"), server().url("/echo")}));
    // The second reached the server only after the first's gate opened.
    const std::string log = testsupport::httpGet(server().url("/log"));
    // Opening the gate is itself a request in the server's log, so its place can be compared with
    // that of /echo. The quotes make the search match the whole path.
    EXPECT_LT(log.find("/release/queued"), log.find("\"/echo\"")) << log;
}

// The gates are opened in the reverse order of the sends, so the delivery order b, a can come only
// from the order of finishing.
TEST_F(HttpClientTest, ImmediateRequestsRunTogetherAndArriveAsTheyFinish) {
    std::vector<std::string> order;
    Outcome first, second;
    HttpRequest* a = makeRequest(server().url("/hold/imm-a"), &first, &order);
    HttpRequest* b = makeRequest(server().url("/hold/imm-b"), &second, &order);
    HttpClient::getInstance()->sendImmediate(a);
    HttpClient::getInstance()->sendImmediate(b);
    a->release();
    b->release();
    // Both are at the server before either gate opens.
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] {
        // The log is fetched anew on each pass. Were the two run one after the other, imm-b would
        // not appear while imm-a's gate is shut, and the wait would run out.
        const std::string log = testsupport::httpGet(server().url("/log"));
        return log.find("/hold/imm-a") != std::string::npos && log.find("/hold/imm-b") != std::string::npos;
    }));
    testsupport::httpGet(server().url("/release/imm-b"));
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return second.delivered; }));
    EXPECT_FALSE(first.delivered);
    testsupport::httpGet(server().url("/release/imm-a"));
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return first.delivered; }));
    EXPECT_EQ(order, (std::vector<std::string>{server().url("/hold/imm-b"), server().url("/hold/imm-a")}));
    EXPECT_EQ(first.body, "held imm-a");
}

// With no callback to report the end, the reference count is the signal: it falls from 3 to 1 once
// the send and its response have let go.
TEST_F(HttpClientTest, ClearedCallbackIsNotCalledAndEverythingIsReleased) {
    Outcome out;
    HttpRequest* request = makeRequest(server().url("/delay/200"), &out);
    HttpClient::getInstance()->sendImmediate(request);
    // Cleared after the send but before the delayed answer, so this checks that the callback is
    // looked up at delivery and not fixed when sending.
    request->setResponseCallback(nullptr);
    ASSERT_EQ(request->getReferenceCount(), 3u); // ours, the send's and its response's
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return request->getReferenceCount() == 1; }));
    EXPECT_FALSE(out.delivered);
    request->release();
}

TEST_F(HttpClientTest, AResponseOutlivingItsSchedulerIsReleasedByTheNextDeliveryWithoutItsCallback) {
    // The first send's scheduler goes (as at a host restart) while it is on its way.
    Outcome lost;
    HttpRequest* request = makeRequest(server().url("/delay/200"), &lost);
    {
        // The send has to happen inside this scope: the override is gone at the closing brace,
        // while the answer is still being delayed.
        engine::MainThread::Override gone;
        HttpClient::getInstance()->sendImmediate(request);
    }
    ASSERT_EQ(request->getReferenceCount(), 3u); // ours, the send's and its response's
    // Longer than the server's delay, so the transfer has ended by the time the count is checked
    // again.
    testsupport::runMainThreadFor(0.6);
    // Finished with nowhere to go: kept, not released off the main thread.
    EXPECT_EQ(request->getReferenceCount(), 3u);

    // This fetch runs under the fixture's normal main thread, and its delivery is what also lets
    // go of the response kept from before.
    const Outcome next = fetch(server().url("/json"));
    EXPECT_TRUE(next.succeeded);
    // Polled rather than checked at once, because fetch() returns as soon as its own callback has
    // run and the older response may be released after that.
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return request->getReferenceCount() == 1; }));
    EXPECT_FALSE(lost.delivered);
    request->release();
}

// Null is passed on both paths; the fetch afterwards shows that the client still answers.
TEST_F(HttpClientTest, NullRequestsAreIgnored) {
    HttpClient::getInstance()->send(nullptr);
    HttpClient::getInstance()->sendImmediate(nullptr);
    Outcome out = fetch(server().url("/json"));
    EXPECT_TRUE(out.succeeded);
}

// The redirect makes two responses, and only the second may show in the header text.
TEST_F(HttpClientTest, HeaderTextIsTheLastResponsesAfterARedirect) {
    Outcome out = fetch(server().url("/redirect?to=/headers"));
    ASSERT_TRUE(out.succeeded) << out.error;
    EXPECT_EQ(out.code, 200);
    EXPECT_EQ(out.body, "headers");
    // The status text is ours, one line per name, repeats joined, no final line feed.
    EXPECT_EQ(out.header.substr(0, 16), "HTTP/1.1 200 OK\n");
    // The line feeds on both sides pin a whole line: the name starts it and nothing follows the
    // joined values.
    EXPECT_NE(out.header.find("\nX-Repeat: a, b\n"), std::string::npos) << out.header;
    EXPECT_NE(out.header.find("\nx-mixed: one, two\n"), std::string::npos) << out.header;
    EXPECT_EQ(out.header.find("X-Hop"), std::string::npos) << out.header;
    EXPECT_NE(out.header.back(), '\n');
}

// Success means that a response arrived, whatever its status: a 404 has isSucceed() true, its own
// code and an empty error text.
TEST_F(HttpClientTest, HttpErrorStatusesAreSucceededTransfers) {
    struct Case {
        std::string path;
        int64_t code;
        std::string statusLine;
    };
    // The first row has the server send the reason "Gone Fishing", yet "Not Found" is expected, as
    // the text goes by the code alone. 306 has no text, so its line ends in a space before the
    // line feed.
    const Case cases[] = {
        {"/status/404?reason=Gone%20Fishing", 404, "HTTP/1.1 404 Not Found\n"},
        {"/status/306", 306, "HTTP/1.1 306 \n"},
        {"/status/599", 599, "HTTP/1.1 599 Network Connect Timeout Error\n"},
        {"/nowhere", 404, "HTTP/1.1 404 Not Found\n"},
    };
    for (const Case& c : cases) {
        Outcome out = fetch(server().url(c.path));
        EXPECT_TRUE(out.succeeded) << c.path;
        EXPECT_EQ(out.code, c.code) << c.path;
        EXPECT_EQ(out.header.substr(0, c.statusLine.size()), c.statusLine) << c.path;
        EXPECT_EQ(out.error, "") << c.path;
    }
}

// Each row offers a body, and `received` is what the server should have seen of it. An empty POST
// still goes out as POST, and UNKNOWN goes out as GET.
TEST_F(HttpClientTest, BodyGoesOutOnlyForPostAndPut) {
    struct Case {
        HttpRequest::Type type;
        std::string body;
        std::string method;
        std::string received;
    };
    const Case cases[] = {
        {HttpRequest::Type::GET, "data", "GET", ""},       {HttpRequest::Type::POST, "data", "POST", "data"},
        {HttpRequest::Type::POST, "", "POST", ""},         {HttpRequest::Type::PUT, "put me", "PUT", "put me"},
        {HttpRequest::Type::DELETE, "data", "DELETE", ""}, {HttpRequest::Type::UNKNOWN, "data", "GET", ""},
    };
    for (const Case& c : cases) {
        Outcome out = fetch(server().url("/echo"), c.type, c.body);
        // The echo is matched as plain text, so the quotes and the space after the colon are part
        // of what is compared.
        EXPECT_NE(out.body.find("\"method\": \"" + c.method + "\""), std::string::npos) << out.body;
        EXPECT_NE(out.body.find("\"body\": \"" + c.received + "\""), std::string::npos) << out.body;
    }
}

TEST_F(HttpClientTest, LaterHeaderReplacesEarlierWhateverItsCase) {
    Outcome out;
    HttpRequest* request = makeRequest(server().url("/echo"), &out);
    // "x-thing: two" takes the place of "X-Thing: one", and the server should see X-Thing with
    // "two". The header with nothing after its colon is still sent, with an empty value, and the
    // leading spaces of "lead" are dropped.
    request->setHeaders({"X-Thing: one", "x-thing: two", "X-Empty:", "X-Spaced:  lead"});
    HttpClient::getInstance()->sendImmediate(request);
    request->release();
    ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return out.delivered; }));
    EXPECT_NE(out.body.find("[\"X-Thing\", \"two\"]"), std::string::npos) << out.body;
    EXPECT_EQ(out.body.find("\"one\""), std::string::npos) << out.body;
    EXPECT_NE(out.body.find("[\"X-Empty\", \"\"]"), std::string::npos) << out.body;
    EXPECT_NE(out.body.find("[\"X-Spaced\", \"lead\"]"), std::string::npos) << out.body;
    EXPECT_EQ(out.body.find("Expect"), std::string::npos) << out.body;
}

TEST_F(HttpClientTest, FailuresCarryTheErrorTextCutTo255Bytes) {
    // Four labels of 60, three dots and ".invalid" make a host of 251 characters, within the
    // limits of DNS. With the 23 characters of "Could not resolve host:" and a space the message
    // would be 275 long, so the cut to 255 really takes place.
    const std::string label(60, 'a');
    Outcome out = fetch("http://" + label + "." + label + "." + label + "." + label + ".invalid/");
    EXPECT_FALSE(out.succeeded);
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(out.error.size(), 255u) << out.error;
    EXPECT_EQ(out.error.compare(0, 23, "Could not resolve host:"), 0) << out.error;

    // A connection the server drops is reported like a failed lookup: code -1 and some error text.
    Outcome dropped = fetch(server().url("/drop"));
    EXPECT_FALSE(dropped.succeeded);
    EXPECT_EQ(dropped.code, -1);
    EXPECT_FALSE(dropped.error.empty());

    // The text has to speak of what is not supported, which shows that the scheme was refused and
    // not that a file could not be read.
    Outcome scheme = fetch("file:///etc/hostname");
    EXPECT_FALSE(scheme.succeeded);
    EXPECT_NE(scheme.error.find("not supported"), std::string::npos) << scheme.error;
}

TEST_F(HttpClientTest, TimeOutIsAnIdleLimit) {
    // Bytes keep coming for longer than the limit: no time-out.
    // The library measures progress per second, so the limit is two seconds
    // and the gaps well below it.
    Outcome trickle = fetch(server().url("/trickle?n=10&ms=300"), HttpRequest::Type::GET, "", 2.0f);
    EXPECT_TRUE(trickle.succeeded) << trickle.error;
    EXPECT_EQ(trickle.body, "xxxxxxxxxx");
    // Here nothing arrives for five seconds, so the idle limit of two ends the transfer first.
    Outcome silent = fetch(server().url("/delay/5000"), HttpRequest::Type::GET, "", 2.0f);
    EXPECT_FALSE(silent.succeeded);
    EXPECT_EQ(silent.code, -1);
    EXPECT_NE(silent.error.find("too slow"), std::string::npos) << silent.error;
}

// The certificate file: the game folder's "<base>.der" alone is trusted.
TEST_F(HttpClientTest, PinnedCertificateIsTheOnlyAnchor) {
    // File names are appended directly to this path, so it has to end in a separator.
    const std::string bundle = testsupport::makeTempDir("pin-bundle-");
    // The bundle path is shared by the whole process, so the old value is kept and put back at the
    // end for the tests that follow.
    const std::string savedBundlePath = engine::FileUtilsLinux::getMainBundlePath();
    engine::FileUtilsLinux::setMainBundlePath(bundle);
    testsupport::writeFile(bundle + "ca.der", testsupport::readFile(server().certificate("ca.der")));
    testsupport::writeFile(bundle + "leaf.der", testsupport::readFile(server().certificate("server.der")));
    testsupport::writeFile(bundle + "other.der", testsupport::readFile(server().certificate("other.der")));
    // PEM text under a .der name: the right certificate in the wrong encoding, which must be
    // refused.
    testsupport::writeFile(bundle + "pem.der", testsupport::readFile(server().certificate("ca.pem")));
    // The general bundle knows the test authority, so an empty file name succeeds through it. That
    // gives the failing rows their meaning: a pinned file replaces the bundle and does not add to
    // it.
    engine::platform::setHttpTrustBundle(server().certificate("ca.pem"));

    struct Case {
        std::string file;
        bool secureOk;
    };
    // The extension is exchanged for .der: "ca.pem" and "ca.der" both read ca.der, "leaf" reads
    // leaf.der and "pem.x" reads pem.der. "missing" has no file and must fail instead of falling
    // back to the bundle. The last empty name shows that a pin can be lifted.
    const Case cases[] = {
        {"", true},         {"ca.pem", true}, {"leaf", true},   {"other.der", false},
        {"missing", false}, {"pem.x", false}, {"ca.der", true}, {"", true},
    };
    for (const Case& c : cases) {
        HttpClient::getInstance()->setSslCaFile(c.file);
        Outcome secure = fetch(server().secureUrl("/json"));
        EXPECT_EQ(secure.succeeded, c.secureOk) << "'" << c.file << "': " << secure.error;
        // Plain HTTP has no certificate to check, so even a pin that cannot be loaded must leave
        // it working.
        Outcome plain = fetch(server().url("/json"));
        EXPECT_TRUE(plain.succeeded) << "'" << c.file << "': " << plain.error;
    }
    // The system bundle does not know the test authority.
    engine::platform::setHttpTrustBundle(engine::platform::kDefaultHttpTrustBundle);
    HttpClient::getInstance()->setSslCaFile("");
    Outcome untrusted = fetch(server().secureUrl("/json?fresh"));
    EXPECT_FALSE(untrusted.succeeded);
    EXPECT_NE(untrusted.error.find("certificate"), std::string::npos) << untrusted.error;

    engine::FileUtilsLinux::setMainBundlePath(savedBundlePath);
    testsupport::removeTree(bundle);
}

} // namespace

namespace {

// The bound of 268435456 bytes is 256 MiB and applies to the inflated body: what crosses the wire
// stays far below it.
TEST_F(HttpClientTest, ABodyOverTheBoundFailsWithItsOwnLogLine) {
    // 400 MiB of zeros, a few hundred KiB on the wire.
    const std::string url = server().url("/endless/over-bound?gzip=1&mb=400");
    // Capturing starts before the send, so the log line is caught whenever the transfer writes it.
    testsupport::OutputCapture capture;
    Outcome out;
    HttpRequest* request = makeRequest(url, &out);
    HttpClient::getInstance()->sendImmediate(request);
    request->release();
    // 256 MiB to inflate and keep: a while on a loaded machine.
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return out.delivered; }, 240.0));
    const std::string log = capture.out();
    EXPECT_FALSE(out.succeeded);
    EXPECT_EQ(out.code, -1);
    // What was received up to the bound is not handed over: the callback gets an empty body with
    // the error.
    EXPECT_EQ(out.body.size(), 0u);
    EXPECT_EQ(out.error, "Response body over 268435456 bytes");
    EXPECT_NE(log.find("HTTP response of " + url + " is over 268435456 bytes: the transfer is stopped\n"),
              std::string::npos)
        << log;
}

// A cancelled transfer ends: the server sees its client hang up. A cancel
// answers as a failure; cancelAll answers nothing and joins every thread.
TEST_F(HttpClientTest, CancelledTransfersStop) {
    struct Case {
        const char* name;
        bool queued; // send() rather than sendImmediate()
        bool all;    // cancelAll() rather than cancel()
    };
    // Both ways of cancelling on both paths. The name is part of the URL too, so each case watches
    // its own stream on the server.
    for (const Case& c : {Case{"cancel-one", false, false}, Case{"cancel-queued", true, false},
                          Case{"cancel-all", false, true}, Case{"cancel-all-queued", true, true}}) {
        SCOPED_TRACE(c.name);
        Outcome out;
        Outcome behind;
        HttpRequest* request = makeRequest(server().url(std::string("/endless/") + c.name), &out);
        // Sent only in the queued cases, where it waits behind the endless stream. In the others
        // its count simply stays at 1.
        HttpRequest* next = makeRequest(server().url("/json"), &behind);
        if (c.queued) {
            HttpClient::getInstance()->send(request);
            HttpClient::getInstance()->send(next);
        } else {
            HttpClient::getInstance()->sendImmediate(request);
        }
        // The stream must be running first; otherwise the cancel could hit a transfer that had not
        // begun, and there would be no connection for the server to see closed.
        ASSERT_TRUE(streamBecomes(c.name, "running"));
        if (c.all) {
            HttpClient::getInstance()->cancelAll();
            EXPECT_TRUE(streamBecomes(c.name, "hung up"));
            // No callback will report the end here, so the test waits until its own references are
            // the last ones.
            EXPECT_TRUE(testsupport::runMainThreadUntil(
                [&] { return request->getReferenceCount() == 1 && next->getReferenceCount() == 1; }));
            EXPECT_FALSE(out.delivered);
            EXPECT_FALSE(behind.delivered);
        } else {
            HttpClient::getInstance()->cancel(request);
            EXPECT_TRUE(streamBecomes(c.name, "hung up"));
            ASSERT_TRUE(testsupport::runMainThreadUntil([&] { return out.delivered; }));
            // Its handle went before the answer was sent.
            if (!c.queued) {
                // Checked only for the immediate path, as in the queued case the next request may
                // already be running.
                EXPECT_EQ(HttpClient::getInstance()->transfersRunning(), 0u);
            }
            EXPECT_FALSE(out.succeeded);
            EXPECT_EQ(out.error, "Cancelled");
            EXPECT_EQ(out.body, "");
            // The queue goes on with the next request.
            if (c.queued) {
                // cancel() ends only the request it is given; the one behind it must still be sent
                // and succeed.
                EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return behind.succeeded; }));
            }
        }
        request->release();
        next->release();
    }
    // Sends after a cancelAll work again on both paths.
    Outcome queued;
    // One request goes through the queue while the fetch below takes the immediate path, so both
    // are tried after the cancelAll of the last cases.
    HttpRequest* request = makeRequest(server().url("/json"), &queued);
    HttpClient::getInstance()->send(request);
    request->release();
    EXPECT_TRUE(fetch(server().url("/json")).succeeded);
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] { return queued.delivered; }));
    EXPECT_TRUE(queued.succeeded);
}

// Two hundred transfers at once cost one transfer thread, whether they are
// answered or cancelAll ends them; cancelAll joins that thread and leaves
// no transfer behind.
TEST_F(HttpClientTest, ManyTransfersShareOneThreadThatCancelAllJoins) {
    constexpr size_t kRequests = 200;
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "cancelled");
        const std::string gate = answered ? "many-answered" : "many-cancelled";
        // Ends a transfer thread left from earlier work, so that `before` counts the process
        // without one.
        HttpClient::getInstance()->cancelAll();
        // The log is emptied so that the count of arrivals below covers this round alone.
        testsupport::httpGet(server().url("/log/reset"));
        const size_t before = threadCount();
        // Sized once and not grown afterwards: the callbacks hold pointers to the elements, which
        // a reallocation would leave dangling.
        std::vector<Outcome> outs(kRequests + 1);
        std::vector<HttpRequest*> requests;
        // Runs to kRequests inclusive, which makes 201 requests: 200 on the immediate path and the
        // last one through the queue, to show that both paths share the thread.
        for (size_t i = 0; i <= kRequests; ++i) {
            requests.push_back(makeRequest(server().url("/hold/" + gate), &outs[i]));
            if (i < kRequests) {
                HttpClient::getInstance()->sendImmediate(requests.back());
            } else {
                HttpClient::getInstance()->send(requests.back());
            }
        }
        ASSERT_TRUE(testsupport::runMainThreadUntil(
            [&] {
                // All 201 have to be held at the gate at the same moment before the threads are
                // counted; none can finish while it is shut.
                return occurrences(testsupport::httpGet(server().url("/log")), "\"/hold/" + gate + "\"") ==
                       kRequests + 1;
            },
            120.0));
        EXPECT_EQ(HttpClient::getInstance()->transfersRunning(), kRequests + 1);
        // The transfer thread, and room for a resolver's passing thread.
        EXPECT_LE(threadCount(), before + 3);
        if (answered) {
            testsupport::httpGet(server().url("/release/" + gate));
            EXPECT_TRUE(testsupport::runMainThreadUntil(
                [&] {
                    for (const Outcome& out : outs)
                        if (!out.delivered) return false;
                    return true;
                },
                120.0));
            for (const Outcome& out : outs) EXPECT_EQ(out.body, "held " + gate);
        }
        // Called in both rounds. After the answered one no transfer is left to end, but the thread
        // still has to be joined for the count to return to `before`.
        HttpClient::getInstance()->cancelAll();
        EXPECT_EQ(HttpClient::getInstance()->transfersRunning(), 0u);
        EXPECT_TRUE(threadCountBecomes(before));
        // Deliveries and cancelled sends alike must give back every reference but the test's own.
        EXPECT_TRUE(testsupport::runMainThreadUntil([&] {
            for (HttpRequest* request : requests)
                if (request->getReferenceCount() != 1) return false;
            return true;
        }));
        for (const Outcome& out : outs) EXPECT_EQ(out.delivered, answered);
        for (HttpRequest* request : requests) request->release();
        // In the cancelled round the gate stays shut until here, so no request could have been
        // answered through it.
        if (!answered) testsupport::httpGet(server().url("/release/" + gate));
    }
}

// Sends the transfer thread has not taken yet when cancelAll stops it are
// answered once each: the test's extra reference survives every delivery.
TEST_F(HttpClientTest, SendsNotYetBegunAtCancelAllAreAnsweredOnce) {
    constexpr size_t kRequests = 200;
    HttpClient::getInstance()->cancelAll();
    std::vector<Outcome> outs(kRequests);
    std::vector<HttpRequest*> requests;
    for (size_t i = 0; i < kRequests; ++i) {
        requests.push_back(makeRequest(server().url("/hold/not-begun"), &outs[i]));
        // Now the test holds two references. A request released once too often would drop to 1 and
        // be noticed, where with a single reference it would already be destroyed.
        requests.back()->retain();
        HttpClient::getInstance()->sendImmediate(requests.back());
    }
    // Follows the sends without any wait, so that some of them may still be untaken.
    HttpClient::getInstance()->cancelAll();
    // Every answer is queued by now; one pass of the main thread runs them.
    EXPECT_TRUE(testsupport::runMainThreadUntil([&] {
        // Waits for "at most 2" and not "exactly 2", so one release too many also ends the wait
        // and is then reported by the exact check below.
        for (HttpRequest* request : requests)
            if (request->getReferenceCount() > 2) return false;
        return true;
    }));
    // A little more main thread time, so that a second answer for the same request would have run
    // before the counts are compared.
    testsupport::runMainThreadFor(0.1);
    for (size_t i = 0; i < kRequests; ++i) {
        EXPECT_EQ(requests[i]->getReferenceCount(), 2u) << i;
        EXPECT_FALSE(outs[i].delivered) << i;
        // The extra reference is given back only if it is still there; after a surplus release the
        // next line alone drops the last one.
        if (requests[i]->getReferenceCount() == 2u) requests[i]->release();
        requests[i]->release();
    }
    testsupport::httpGet(server().url("/release/not-begun"));
}

} // namespace
