// libcurl opened at the first call into it, and each kind of option and
// answer reaching it intact through the variadic entry points.

#include "engine/platform/curl/CurlLibrary.h"
#include "tests/support/TempDir.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

bool mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(library) != std::string::npos;
}

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct Locks {
    void* user = nullptr;
    int taken = 0;
    int given = 0;
};

void lock(CURL*, curl_lock_data, curl_lock_access, void* user) {
    static_cast<Locks*>(user)->user = user;
    ++static_cast<Locks*>(user)->taken;
}

void unlock(CURL*, curl_lock_data, void* user) { ++static_cast<Locks*>(user)->given; }

TEST(CurlLibrary, OpenedAtTheFirstCallAndEveryKindOfArgumentReachesIt) {
    EXPECT_FALSE(mapped("libcurl.so"));
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    EXPECT_TRUE(mapped("libcurl.so"));
    std::string error = "unchanged";
    EXPECT_TRUE(engine::platform::curlAvailable(&error));
    EXPECT_EQ(error, "");

    const std::string dir = testsupport::makeTempDir("curl-library-");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "body.txt";
    ASSERT_TRUE(testsupport::writeFile(path, "0123456789"));
    const std::string url = "file://" + path;

    // Table: (nobody: a long, resume from: an offset) -> the body written
    // through the write function (a function) into its data (a pointer).
    struct Case {
        long noBody;
        curl_off_t resumeFrom;
        const char* body;
    } cases[] = {{0, 0, "0123456789"}, {0, 4, "456789"}, {1, 0, ""}};
    for (const Case& c : cases) {
        CURL* curl = curl_easy_init();
        ASSERT_NE(curl, nullptr);
        std::string body;
        curl_slist* headers = curl_slist_append(nullptr, "X-Unused: yes");
        ASSERT_NE(headers, nullptr);
        EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()), CURLE_OK);
        EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers), CURLE_OK);
        EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect), CURLE_OK);
        EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body), CURLE_OK);
        EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_NOBODY, c.noBody), CURLE_OK);
        EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, c.resumeFrom), CURLE_OK);
        EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
        EXPECT_EQ(body, c.body) << c.resumeFrom;
        // Answers of each kind: a string, a long, an offset.
        char* effective = nullptr;
        EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective), CURLE_OK);
        EXPECT_STREQ(effective, url.c_str());
        long code = -1;
        EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code), CURLE_OK);
        EXPECT_EQ(code, 0); // no protocol answer for a file
        curl_off_t got = -1;
        EXPECT_EQ(curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &got), CURLE_OK);
        EXPECT_EQ(got, static_cast<curl_off_t>(std::string(c.body).size()));
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
    }

    // A failure comes back as libcurl's own code and text.
    CURL* curl = curl_easy_init();
    char text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, text);
    curl_easy_setopt(curl, CURLOPT_URL, ("file://" + dir + "missing.txt").c_str());
    EXPECT_EQ(curl_easy_perform(curl), CURLE_FILE_COULDNT_READ_FILE);
    EXPECT_STRNE(text, "");
    EXPECT_STREQ(curl_easy_strerror(CURLE_FILE_COULDNT_READ_FILE), "Couldn't read a file:// file");

    // The share's options: kinds of data (ints), lock functions and their
    // data; attaching the share takes its lock with that data.
    Locks locks;
    CURLSH* share = curl_share_init();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE), CURLSHE_OK);
    EXPECT_EQ(curl_share_setopt(share, CURLSHOPT_SHARE, 999), CURLSHE_BAD_OPTION);
    EXPECT_EQ(curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock), CURLSHE_OK);
    EXPECT_EQ(curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock), CURLSHE_OK);
    EXPECT_EQ(curl_share_setopt(share, CURLSHOPT_USERDATA, &locks), CURLSHE_OK);
    EXPECT_EQ(curl_easy_setopt(curl, CURLOPT_SHARE, share), CURLE_OK);
    EXPECT_EQ(locks.user, &locks);
    EXPECT_GT(locks.taken, 0);
    EXPECT_EQ(locks.given, locks.taken);
    curl_easy_cleanup(curl);
    EXPECT_EQ(curl_share_cleanup(share), CURLSHE_OK);
    testsupport::removeTree(dir);
}

} // namespace
