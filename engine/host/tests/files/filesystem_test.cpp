/*
 * Exercises the file layer on real folders: listing, walking, existence checks, creation, removal,
 * renaming, sizes and writing. The tests build small trees with put, call fu, and compare the
 * answer with what is on disk. Names such as "D" are relative and resolve inside bundle, while
 * docs is reached by absolute path, or as a search path once a test adds it.
 */
#include "TempDir.h"

#include <algorithm>
#include <vector>

using engine::Data;

namespace {

// Folder order depends on the file system, so listings are compared as sorted copies; the argument
// is taken by value and the caller's vector keeps its order.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST_F(FileTest, ListFilesGivesFullPathsWithDotEntries) {
    const std::string d = bundle + "D";
    put(d + "/a.txt", "a");
    put(d + "/sub/b.txt", "b");
    put(d + "/.hidden", "h");
    const std::vector<std::string> expected = {d + "/./", d + "/../", d + "/.hidden", d + "/a.txt", d + "/sub/"};
    EXPECT_EQ(sorted(fu->listFiles("D")), sorted(expected));
    EXPECT_EQ(sorted(fu->listFiles(d + "/")), sorted(expected));
    // A missing folder and a plain file both give an empty list, so emptiness alone does not tell
    // them apart.
    EXPECT_TRUE(fu->listFiles("nothing").empty());
    EXPECT_TRUE(fu->listFiles("D/a.txt").empty());
}

TEST_F(FileTest, ListFilesRecursivelyIsDepthFirstWithoutDotEntries) {
    const std::string d = bundle + "D";
    put(d + "/a.txt", "a");
    put(d + "/sub/b.txt", "b");
    // Absent from the expected result: the walk leaves out this dot name, whereas listFiles keeps
    // ".hidden".
    put(d + "/sub/.c", "c");
    put(d + "/sub/deeper/e.txt", "e");
    std::vector<std::string> files;
    fu->listFilesRecursively("D", &files);
    EXPECT_EQ(sorted(files),
              sorted({d + "/a.txt", d + "/sub/", d + "/sub/b.txt", d + "/sub/deeper/", d + "/sub/deeper/e.txt"}));
    // A folder's contents follow it directly.
    const auto sub = std::find(files.begin(), files.end(), d + "/sub/");
    const auto b = std::find(files.begin(), files.end(), d + "/sub/b.txt");
    const auto deeper = std::find(files.begin(), files.end(), d + "/sub/deeper/");
    const auto e = std::find(files.begin(), files.end(), d + "/sub/deeper/e.txt");
    EXPECT_LT(sub, b);
    // e.txt is the only entry of deeper, so it has to come right after it.
    EXPECT_EQ(e, deeper + 1);
    // Only "deeper/" and "e.txt" can stand between the folder and b.txt, so the distance is 1 or 3
    // depending on listing order.
    EXPECT_LE(b - sub, 3);
}

TEST_F(FileTest, WalkSkipsEntriesThatCannotBeStatted) {
    const std::string d = bundle + "D";
    put(d + "/a.txt", "a");
    put(d + "/z.txt", "z");
    // The target does not exist, so the link shows up in the folder but following it fails.
    ASSERT_EQ(symlink((root + "nowhere").c_str(), (d + "/broken").c_str()), 0);
    std::vector<std::string> files;
    fu->listFilesRecursively("D", &files);
    EXPECT_EQ(sorted(files), sorted({d + "/a.txt", d + "/z.txt"}));
    // The four are ".", "..", a.txt and z.txt; the broken link is dropped here too.
    EXPECT_EQ(fu->listFiles("D").size(), 4u);
}

TEST_F(FileTest, DirectoryChecksAndCache) {
    put(bundle + "res/dir/x", "x");
    put(docs + "hot/onlyhot/x", "x");
    EXPECT_TRUE(fu->isDirectoryExist("res/dir"));
    EXPECT_TRUE(fu->isDirectoryExist(bundle + "res/../res/dir"));
    EXPECT_FALSE(fu->isDirectoryExist("res/dir/x"));
    EXPECT_FALSE(fu->isDirectoryExist("res/none"));
    fu->setSearchPaths({docs + "hot/"});
    EXPECT_TRUE(fu->isDirectoryExist("onlyhot"));
    EXPECT_EQ(fu->fullPathForFilename("onlyhot"), docs + "hot/onlyhot"); // cached by the check
}

TEST_F(FileTest, CreateAndRemoveDirectories) {
    EXPECT_TRUE(fu->createDirectory(docs + "a/b/c"));
    EXPECT_TRUE(fu->isDirectoryExist(docs + "a/b/c"));
    // An existing folder counts as success, with or without the final slash.
    EXPECT_TRUE(fu->createDirectory(docs + "a/b/c/"));
    put(docs + "file", "x");
    EXPECT_FALSE(fu->createDirectory(docs + "file"));
    EXPECT_FALSE(fu->createDirectory(docs + "file/sub"));

    put(docs + "a/b/c/f1", "1");
    put(docs + "a/f2", "2");
    ASSERT_EQ(symlink((bundle).c_str(), (docs + "a/link").c_str()), 0);
    put(bundle + "keep.txt", "k");
    EXPECT_FALSE(fu->removeDirectory(""));
    EXPECT_TRUE(fu->removeDirectory(docs + "a"));
    EXPECT_FALSE(fu->isDirectoryExist(docs + "a"));
    EXPECT_TRUE(fu->isFileExist(bundle + "keep.txt")); // links are not followed
    EXPECT_FALSE(fu->removeDirectory(docs + "a"));
}

TEST_F(FileTest, RemoveRenameAndSize) {
    put(docs + "old.txt", "12345");
    put(bundle + "rel.txt", "abc");
    EXPECT_EQ(fu->getFileSize(docs + "old.txt"), 5);
    EXPECT_EQ(fu->getFileSize("rel.txt"), 3);
    // A relative name that lookup can't resolve gives 0, but an absolute name skips that lookup
    // and gives -1.
    EXPECT_EQ(fu->getFileSize("missing.txt"), 0);
    EXPECT_EQ(fu->getFileSize(docs + "missing.txt"), -1);

    EXPECT_TRUE(fu->renameFile(docs, "old.txt", "new.txt"));
    EXPECT_TRUE(fu->isFileExist(docs + "new.txt"));
    // Without a final slash the folder is joined directly to the names.
    put(docs + "sub/x", "x");
    put(docs + "subx", "y");
    // Renames docs + "subx" to docs + "suby"; the file x inside sub is not touched.
    EXPECT_TRUE(fu->renameFile(docs + "sub", "x", "y"));
    EXPECT_TRUE(fu->isFileExist(docs + "suby"));
    EXPECT_FALSE(fu->renameFile(docs + "none", docs + "other"));
    EXPECT_TRUE(fu->renameFile(docs + "new.txt", docs + "moved.txt"));

    EXPECT_TRUE(fu->removeFile(docs + "moved.txt"));
    EXPECT_FALSE(fu->removeFile(docs + "moved.txt"));
}

TEST_F(FileTest, WritingReportsEveryFailure) {
    // The explicit length keeps the zero byte; without it the string would end after "a".
    EXPECT_TRUE(fu->writeStringToFile(std::string("a\0b", 3), docs + "s.txt"));
    EXPECT_EQ(slurp(docs + "s.txt"), std::string("a\0b", 3));
    EXPECT_TRUE(fu->writeStringToFile("", docs + "empty.txt"));
    // An absolute missing file would give -1, so 0 also proves that the empty file was created.
    EXPECT_EQ(fu->getFileSize(docs + "empty.txt"), 0);

    Data data;
    data.copy(reinterpret_cast<const unsigned char*>("bytes"), 5);
    EXPECT_TRUE(fu->writeDataToFile(data, docs + "d.bin"));
    EXPECT_EQ(slurp(docs + "d.bin"), "bytes");
    // Writing does not create parent folders.
    EXPECT_FALSE(fu->writeDataToFile(data, docs + "no/such/dir/d.bin"));
    // The device accepts the open but not the bytes: only the close tells.
    EXPECT_FALSE(fu->writeDataToFile(data, "/dev/full"));
    EXPECT_FALSE(fu->writeStringToFile("text", "/dev/full"));
}
