#pragma once

#include "engine/host/FileUtils.h"
#include "engine/host/FileUtilsLinux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

// A scratch folder holding a game folder ("bundle/") and a writable folder
// ("docs/"), with a fresh file layer rooted in that game folder.
class FileTest : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/files_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = std::string(tmpl) + "/";
        bundle = root + "bundle/";
        docs = root + "docs/";
        mkdir(bundle.c_str(), 0755);
        mkdir(docs.c_str(), 0755);
        engine::FileUtilsLinux::setMainBundlePath(bundle);
        engine::FileUtils::setDelegate(nullptr);
        fu = engine::FileUtils::getInstance();
        ASSERT_NE(fu, nullptr);
    }

    void TearDown() override {
        engine::FileUtils::setDelegate(nullptr);
        const std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    // Writes a file, creating its folders.
    static void put(const std::string& path, const std::string& content) {
        for (size_t i = 1; i < path.size(); ++i) {
            if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
        }
        std::ofstream(path, std::ios::binary) << content;
    }

    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string root, bundle, docs;
    engine::FileUtils* fu = nullptr;
};
