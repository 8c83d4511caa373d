#include "engine/hotupdate/tests/support/HotUpdateFixtures.h"

#include "tests/support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace hotupdatetest {

namespace {

// Python string literal of arbitrary bytes.
std::string pyBytes(const std::string& s) {
    std::string out = "b'";
    static const char* hex = "0123456789abcdef";
    for (unsigned char c : s) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out + "'";
}

} // namespace

bool writeZip(const std::string& path, const ZipEntries& entries) {
    const std::string script = path + ".py";
    std::string py = "import zipfile\nz = zipfile.ZipFile(" + pyBytes(path) + ".decode(), 'w', zipfile.ZIP_DEFLATED)\n";
    for (const auto& e : entries) {
        py += "i = zipfile.ZipInfo(" + pyBytes(e.first) + ".decode('latin-1'))\n";
        py += "i.compress_type = zipfile.ZIP_DEFLATED\n";
        py += "z.writestr(i, " + pyBytes(e.second) + ")\n";
    }
    py += "z.close()\n";
    if (!testsupport::writeFile(script, py)) return false;
    const int status = std::system(("python3 '" + script + "'").c_str());
    std::remove(script.c_str());
    return status == 0;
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
