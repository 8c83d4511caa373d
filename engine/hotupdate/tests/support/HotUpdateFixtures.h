#pragma once
// Served trees for hot-update tests: manifests and assets below the test
// server's file root, and zips written with minizip.

#include "tests/support/TestServer.h"

#include <string>
#include <utility>
#include <vector>

namespace hotupdatetest {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Writes a zip with these entries (names taken as given); false on failure.
bool writeZip(const std::string& path, const ZipEntries& entries);

// A fresh folder below the server's file root; its files are served at url().
class ServedTree {
public:
    explicit ServedTree(const std::string& prefix);
    ~ServedTree();
    void write(const std::string& relative, const std::string& content) const;
    std::string path(const std::string& relative) const { return _dir + relative; }
    std::string url(const std::string& relative) const;
    const std::string& name() const { return _name; }

private:
    std::string _name;
    std::string _dir;
};

testsupport::HttpTestServer& server();

// The body of a plain GET of `path` on the test server (its log, its gates).
std::string fetch(const std::string& path);

} // namespace hotupdatetest
