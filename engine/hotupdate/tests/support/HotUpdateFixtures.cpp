#include "engine/hotupdate/tests/support/HotUpdateFixtures.h"

#include "tests/support/TempDir.h"

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace hotupdatetest {

// Written here with minizip rather than by a Python run per zip: a
// process start per case is slow enough on a loaded machine to run the
// unpacking tests into their time limit.
bool writeZip(const std::string& path, const ZipEntries& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) return false;
    bool ok = true;
    for (const auto& e : entries) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zip, e.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, e.second.data(), static_cast<unsigned>(e.second.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

testsupport::HttpTestServer& server() { return testsupport::HttpTestServer::shared(); }

std::string fetch(const std::string& path) {
    std::string body;
    FILE* p = popen(("curl -s '" + server().url(path) + "'").c_str(), "r");
    if (p == nullptr) return body;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) body.append(buffer, n);
    pclose(p);
    return body;
}

ServedTree::ServedTree(const std::string& prefix) {
    const std::string root = server().servedFile("");
    testsupport::writeFile(root + ".keep", "");
    const std::string made = testsupport::makeTempDir(prefix);
    // A folder of that unique name below the file root.
    _name = made.substr(made.find_last_of('/', made.size() - 2) + 1);
    _name.pop_back();
    testsupport::removeTree(made);
    _dir = root + _name + "/";
    testsupport::writeFile(_dir + ".keep", "");
}

ServedTree::~ServedTree() { testsupport::removeTree(_dir); }

void ServedTree::write(const std::string& relative, const std::string& content) const {
    testsupport::writeFile(_dir + relative, content);
}

std::string ServedTree::url(const std::string& relative) const {
    return server().url("/file/" + _name + "/" + relative);
}

} // namespace hotupdatetest
