#pragma once

#include "engine/host/FileUtils.h"
#include "engine/host/FileUtilsLinux.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

// A scratch folder holding a game folder ("bundle/") and a writable folder
// ("docs/"), with a fresh file layer rooted in that game folder.
class FileTest : public testing::Test {
protected:
    void SetUp() override {
        root = testsupport::makeTempDir("files_test.");
        ASSERT_FALSE(root.empty());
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
        ASSERT_TRUE(testsupport::removeTree(root));
    }

    // Writes a file, creating its folders.
    static void put(const std::string& path, const std::string& content) { testsupport::writeFile(path, content); }

    static std::string slurp(const std::string& path) { return testsupport::readFile(path); }

    std::string root, bundle, docs;
    engine::FileUtils* fu = nullptr;
};
