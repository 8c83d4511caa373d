/*
 * Checks reading whole files and single zip entries. readFileContents reports a status and fills a
 * buffer through an adapter, while the string, Data and raw byte readers signal failure by an
 * empty or null result. The zip tests build archives with makeZip, alter some bytes of stored
 * copies, and fetch entries through readEntry, which turns a null result into a marker text.
 */
#include "TempDir.h"

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using engine::Data;
using engine::FileUtils;
using engine::ResizableBufferAdapter;

TEST_F(FileTest, ReadStatusTable) {
    put(bundle + "text.txt", std::string("ab\0cd", 5));
    put(bundle + "empty.txt", "");
    mkdir((bundle + "folder").c_str(), 0755);
    ASSERT_EQ(mkfifo((bundle + "pipe").c_str(), 0644), 0); // no writer: a blocking open would never return
    struct Case {
        std::string name;
        FileUtils::ReadStatus status;
        std::string content;
    };
    const Case cases[] = {
        {"text.txt", FileUtils::ReadStatus::Ok, std::string("ab\0cd", 5)},
        {"empty.txt", FileUtils::ReadStatus::Ok, ""},
        {"", FileUtils::ReadStatus::NotFound, ""},
        {"missing.txt", FileUtils::ReadStatus::NotFound, ""},
        {bundle + "missing.txt", FileUtils::ReadStatus::OpenFailed, ""}, // absolute: no existence check
        {"folder", FileUtils::ReadStatus::ReadFailed, ""},
        {"pipe", FileUtils::ReadStatus::ReadFailed, ""},
    };
    for (const Case& c : cases) {
        // Starts with old content, so the empty file passes only if a successful read replaces
        // what was there.
        std::string s = "junk";
        ResizableBufferAdapter<std::string> adapter(&s);
        EXPECT_EQ(fu->readFileContents(c.name, adapter), c.status) << c.name;
        if (c.status == FileUtils::ReadStatus::Ok) {
            EXPECT_EQ(s, c.content);
        }
        // The plain readers drop the status: a missing file, a folder and an empty file all look
        // alike here.
        EXPECT_EQ(fu->getStringFromFile(c.name), c.content) << c.name;
        const Data d = fu->getDataFromFile(c.name);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(d.getBytes()), static_cast<size_t>(d.getSize())), c.content);
    }
}

TEST_F(FileTest, ReadFileBytesHandsOverTheBlock) {
    put(bundle + "b.bin", "12345");
    // Preset to a value no read would report, so the checks show that the call sets the size
    // itself.
    ssize_t size = -1;
    unsigned char* bytes = fu->readFileBytes("b.bin", "rb", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(memcmp(bytes, "12345", 5), 0);
    // The caller owns the block and releases it with free, not delete.
    free(bytes);
    EXPECT_EQ(fu->readFileBytes("none.bin", "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(FileTest, DataAdapterResizes) {
    Data d;
    ResizableBufferAdapter<Data> adapter(&d);
    adapter.resize(10);
    EXPECT_EQ(d.getSize(), 10);
    memset(adapter.buffer(), 'x', 10);
    // Shrinking keeps the leading bytes, and resizing to 0 leaves the Data null.
    adapter.resize(4);
    EXPECT_EQ(d.getSize(), 4);
    EXPECT_EQ(memcmp(d.getBytes(), "xxxx", 4), 0);
    adapter.resize(0);
    EXPECT_TRUE(d.isNull());

    std::string s;
    ResizableBufferAdapter<std::string> sadapter(&s);
    // An empty string gives a null buffer, so resize must come before the pointer is used; the
    // added bytes are zero.
    EXPECT_EQ(sadapter.buffer(), nullptr);
    sadapter.resize(3);
    EXPECT_EQ(s, std::string(3, '\0'));
}

namespace {

// Packs the entries in the given order, with method 0 storing bytes as they are. A failed ASSERT
// leaves only this helper, and the test goes on.
void makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries, int method) {
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& e : entries) {
        zip_fileinfo info;
        memset(&info, 0, sizeof(info));
        ASSERT_EQ(zipOpenNewFileInZip(zf, e.first.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, e.second.data(), static_cast<unsigned>(e.second.size())), ZIP_OK);
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
}

std::string readEntry(FileUtils* fu, const std::string& zip, const std::string& name) {
    ssize_t size = -1;
    unsigned char* bytes = fu->readZipEntry(zip, name, &size);
    if (!bytes) {
        EXPECT_EQ(size, 0);
        // The marker keeps a failed read apart from an entry that exists but is empty.
        return "<null>";
    }
    std::string s(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
    free(bytes);
    return s;
}

// Rewrites the uncompressed size of the first entry in the central directory.
void patchCentralSize(std::string& zip, uint32_t size) {
    const size_t at = zip.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(at, std::string::npos);
    // The size field starts 24 bytes into the central header and is little-endian: 100 is written
    // as 100, 0, 0, 0 and 0xFFFFFFF0 as F0, FF, FF, FF.
    for (int i = 0; i < 4; ++i) zip[at + 24 + i] = static_cast<char>(size >> (8 * i));
}

} // namespace

TEST_F(FileTest, ReadZipEntryTable) {
    const std::string big(100000, 'z');
    makeZip(root + "a.zip", {{"dir/One.txt", "first"}, {"big.bin", big}, {"empty", ""}}, Z_DEFLATED);
    makeZip(root + "stored.zip", {{"s.txt", "stored bytes"}}, 0);

    std::string lying = slurp(root + "stored.zip");
    // The entry holds 12 bytes but now claims 100; such a mismatch must give null and not a partly
    // filled block. The second copy claims nearly 4 GiB.
    patchCentralSize(lying, 100);
    put(root + "lying.zip", lying);
    std::string absurd = slurp(root + "stored.zip");
    patchCentralSize(absurd, 0xFFFFFFF0u);
    put(root + "absurd.zip", absurd);
    std::string corrupt = slurp(root + "stored.zip");
    // The text can be found and changed in place because this archive stores it uncompressed; only
    // its first letter differs.
    corrupt[corrupt.find("stored bytes")] = 'S'; // CRC no longer matches
    put(root + "corrupt.zip", corrupt);

    struct Case {
        std::string zip, entry, expected;
    };
    const Case cases[] = {
        {root + "a.zip", "dir/One.txt", "first"},
        {root + "a.zip", "big.bin", big},
        {root + "a.zip", "empty", ""},
        {root + "a.zip", "dir/one.txt", "<null>"}, // case-sensitive
        {root + "a.zip", "nothing", "<null>"},
        {root + "stored.zip", "s.txt", "stored bytes"},
        {root + "lying.zip", "s.txt", "<null>"},
        {root + "absurd.zip", "s.txt", "<null>"},
        {root + "corrupt.zip", "s.txt", "<null>"},
        {root + "missing.zip", "s.txt", "<null>"},
        {"", "s.txt", "<null>"},
        {bundle, "s.txt", "<null>"},
    };
    for (const Case& c : cases) EXPECT_EQ(readEntry(fu, c.zip, c.entry), c.expected) << c.zip << " " << c.entry;
}
