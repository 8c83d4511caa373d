// jsb.FileUtils, jsb.Device and jsb.PlistParser from script: every member on
// a scratch tree with its results and reports, the singleton's identity and
// the delegate cases.
#include "EngineScriptFixture.h"

#include "engine/host/FileUtils.h"
#include "engine/platform/system/MotionManager.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using enginetest::Result;

// Opens a property list without closing it: whoever appends a body must also append </plist>.
const char kPlistHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";

// Each test starts from a freshly written tree of small files and a script that already holds the
// file layer as fu, the tree's path as R and a map printer as S. Tables of Case then pair an
// expression with its expected text and report, and expectCases runs them. What a table cannot
// show, such as a replaced file layer or an engine restart, is checked with separate calls.
class ServiceBindingsTest : public enginetest::EngineScriptFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, because dir and the running engine are used below.
        EngineScriptFixture::SetUp();
        // The closing slash matters: the scripts join names directly to R, and one case cuts the
        // slash off with R.slice(0, -1).
        root = dir + "tree/";
        ASSERT_TRUE(testsupport::writeFile(root + "a.txt", "hello"));
        ASSERT_TRUE(testsupport::writeFile(root + "sub/b.txt", "bee"));
        // An empty file two levels down gives the recursive listing a directory inside a directory
        // to walk through.
        ASSERT_TRUE(testsupport::writeFile(root + "sub/deep/c.txt", ""));
        ASSERT_TRUE(testsupport::writeFile(root + ".hidden", "h"));
        // One number and one string, so that both the type and the value of a member can be
        // checked after reading.
        ASSERT_TRUE(testsupport::writeFile(root + "map.plist", std::string(kPlistHead) +
                                                                   "<dict><key>n</key><integer>3</integer>"
                                                                   "<key>s</key><string>x</string></dict></plist>"));
        // The same for lists: a string and a boolean under an array root, read by
        // getValueVectorFromFile.
        ASSERT_TRUE(testsupport::writeFile(
            root + "list.plist", std::string(kPlistHead) + "<array><string>y</string><true/></array></plist>"));
        // A lookup table with a metadata version and one alias: alias.txt stands for a.txt, and no
        // file called alias.txt exists in the tree.
        ASSERT_TRUE(testsupport::writeFile(root + "lookup.plist",
                                           std::string(kPlistHead) +
                                               "<dict><key>metadata</key><dict><key>version</key><integer>1</integer>"
                                               "</dict><key>filenames</key><dict><key>alias.txt</key>"
                                               "<string>a.txt</string></dict></dict></plist>"));
        // These globals stay for all later calls of the test. R goes into a single-quoted script
        // string, so the path must not contain quotes or backslashes. The name list in S works
        // both as filter and as order: a member missing from the list is not printed at all.
        ASSERT_TRUE(evalOk("var fu = jsb.FileUtils.getInstance(); var R = '" + root +
                           "';"
                           // Maps come back in no fixed order: their text lists the members by name.
                           "var S = function (o) { return JSON.stringify(o, ['a', 'k', 'n', 'o', 's']); };"));
    }
    // The tree's path with its closing slash, the same text as R in script.
    std::string root;
};

using enginetest::Case;

// The cases build on one another and must stay in order. w.txt is written, renamed to v.txt and
// then to u.txt, and finally removed. The search paths set in one case serve the lookups after it:
// alias.txt is found as a.txt through R, and b.txt through the added R + 'sub'. The refused
// setSearchPaths([R, 3]) must leave the earlier list of R and 'rel' in place.
TEST_F(ServiceBindingsTest, EveryFileUtilsMember) {
    // The third text is the expected report, empty where a case should print none. "hello" gives 5
    // bytes starting with 104, the code of h, and the bytes 65, 0, 66 make a file of size 3, so a
    // zero does not end the data. getFileSize tells a missing relative path, 0, from a missing
    // absolute one, -1. The recursive listing starts with an array of ten empty slots and must
    // leave exactly its three entries. A data length of 1e6 still reads the whole text, while -5
    // and 10 give an empty map.
    const Case cases[] = {
        {"fu.isAbsolutePath(R) + ' ' + fu.isAbsolutePath('a.txt')", "true false", ""},
        {"fu.normalizePath('/x/./y/../z')", "/x/z", ""},
        {"fu.getFileDir(R + 'a.txt') === R.slice(0, -1)", "true", ""},
        {"fu.getFileExtension('A.TXT') + ' ' + JSON.stringify(fu.getFileExtension('none'))", ".txt \"\"", ""},
        {"fu.getSuitableFOpen('x y')", "x y", ""},
        {"fu.isFileExist(R + 'a.txt') + ' ' + fu.isFileExist(R + 'none')", "true false", ""},
        {"fu.isDirectoryExist(R + 'sub') + ' ' + fu.isDirectoryExist(R + 'a.txt')", "true false", ""},
        {"fu.getStringFromFile(R + 'a.txt')", "hello", ""},
        {"var d = fu.getDataFromFile(R + 'a.txt'); d.constructor.name + ' ' + d.length + ' ' + d[0]",
         "Uint8Array 5 104", ""},
        {"fu.getDataFromFile(R + 'none')", "null", ""},
        {"fu.getFileSize(R + 'a.txt') + ' ' + fu.getFileSize('no/such/file') + ' ' + fu.getFileSize(R + 'none')",
         "5 0 -1", ""},
        {"fu.writeStringToFile('text', R + 'w.txt') + ' ' + fu.getStringFromFile(R + 'w.txt')", "true text", ""},
        {"fu.writeDataToFile(new Uint8Array([65, 0, 66]), R + 'w.bin') + ' ' + fu.getFileSize(R + 'w.bin')", "true 3",
         ""},
        {"String(fu.writeDataToFile([65], R + 'x.bin')) + ' ' + fu.isFileExist(R + 'x.bin')", "undefined false",
         "Convert parameter to Data failed!"},
        {"fu.renameFile(R, 'w.txt', 'v.txt') + ' ' + fu.isFileExist(R + 'v.txt')", "true true", ""},
        {"fu.renameFile(R + 'v.txt', R + 'u.txt') + ' ' + fu.isFileExist(R + 'u.txt')", "true true", ""},
        {"String(fu.renameFile(R + 'u.txt'))", "undefined", "wrong number of arguments: 1\n"},
        {"String(fu.renameFile(1, 2, 3, 4))", "undefined", "wrong number of arguments: 4\n"},
        {"fu.removeFile(R + 'u.txt') + ' ' + fu.removeFile(R + 'u.txt')", "true false", ""},
        {"fu.createDirectory(R + 'n/m') + ' ' + fu.isDirectoryExist(R + 'n/m')", "true true", ""},
        {"fu.removeDirectory(R + 'n/') + ' ' + fu.isDirectoryExist(R + 'n')", "true false", ""},
        {"fu.listFiles(R + 'sub').map(function (p) { return p.slice(R.length); }).sort().join(' ')",
         "sub/../ sub/./ sub/b.txt sub/deep/", ""},
        {"var out = new Array(10); fu.listFilesRecursively(R + 'sub', out);"
         " out.length + ' ' + out.map(function (p) { return p.slice(R.length); }).sort().join(' ')",
         "3 sub/b.txt sub/deep/ sub/deep/c.txt", ""},
        {"String(fu.listFilesRecursively(R + 'sub', {}))", "undefined",
         "js_engine_FileUtils_listFilesRecursively : 2nd argument should be an Array"},
        {"String(fu.listFilesRecursively(R))", "undefined", "wrong number of arguments: 1, was expecting 2"},
        {"S(fu.getValueMapFromFile(R + 'map.plist'))", "{\"n\":3,\"s\":\"x\"}", ""},
        {"JSON.stringify(fu.getValueMapFromFile(R + 'none'))", "{}", ""},
        {"JSON.stringify(fu.getValueVectorFromFile(R + 'list.plist'))", "[\"y\",true]", ""},
        {"JSON.stringify(fu.getValueVectorFromFile(R + 'none'))", "[]", ""},
        {"fu.writeToFile({k: 'v', o: {n: 1}}, R + 'out.plist') + ' ' +"
         " S(fu.getValueMapFromFile(R + 'out.plist'))",
         "true {\"k\":\"v\",\"o\":{\"n\":1}}", ""},
        {"fu.writeValueMapToFile({a: true}, R + 'out2.plist') + ' ' +"
         " JSON.stringify(fu.getValueMapFromFile(R + 'out2.plist'))",
         "true {\"a\":true}", ""},
        {"fu.writeValueVectorToFile(['p', 2], R + 'out3.plist') + ' ' +"
         " JSON.stringify(fu.getValueVectorFromFile(R + 'out3.plist'))",
         "true [\"p\",2]", ""},
        {"String(fu.writeValueVectorToFile({}, R + 'out4.plist'))", "undefined",
         "js_engine_FileUtils_writeValueVectorToFile : Error processing arguments"},
        {"var t = fu.getStringFromFile(R + 'map.plist'); S(fu.getValueMapFromData(t, t.length))",
         "{\"n\":3,\"s\":\"x\"}", ""},
        {"var t = fu.getStringFromFile(R + 'map.plist'); S(fu.getValueMapFromData(t, 1e6))", "{\"n\":3,\"s\":\"x\"}",
         ""},
        {"var t = fu.getStringFromFile(R + 'map.plist'); JSON.stringify(fu.getValueMapFromData(t, -5))", "{}", ""},
        {"var t = fu.getStringFromFile(R + 'map.plist'); JSON.stringify(fu.getValueMapFromData(t, 10))", "{}", ""},
        // Without a resource root (no bundle here) a relative path stays relative.
        {"fu.setSearchPaths([R, 'rel']); (fu.getSearchPaths().join() + ' ' + fu.getOriginalSearchPaths().join())"
         ".split(R).join('R:')",
         "R:,rel/, R:,rel", ""},
        {"fu.fullPathForFilename('a.txt') === R + 'a.txt'", "true", ""},
        {"fu.setSearchPaths([R, 3]); fu.getOriginalSearchPaths().join().split(R).join('R:')", "R:,rel",
         "js_engine_FileUtils_setSearchPaths : Error processing arguments"},
        {"String(fu.setSearchPaths('x'))", "undefined", "Convert parameter to vector of String failed!"},
        {"fu.addSearchPath(R + 'sub'); fu.addSearchPath(R + 'sub/deep', true); var p = fu.getSearchPaths();"
         " p[0] === R + 'sub/deep/' && p[p.length - 1] === R + 'sub/'",
         "true", ""},
        {"String(fu.addSearchPath('a', true, 3))", "undefined", "wrong number of arguments: 3, was expecting 2"},
        {"fu.setSearchResolutionsOrder(['hd']); fu.addSearchResolutionsOrder('sd'); "
         "fu.addSearchResolutionsOrder('xx', true); JSON.stringify(fu.getSearchResolutionsOrder())",
         "[\"xx/\",\"hd/\",\"\",\"sd/\"]", ""},
        {"fu.setSearchResolutionsOrder(['']); fu.fullPathFromRelativeFile('b.txt', R + 'sub/x') === R + 'sub/b.txt'",
         "true", ""},
        {"fu.loadFilenameLookup(R + 'lookup.plist'); fu.fullPathForFilename('alias.txt') === R + 'a.txt'", "true", ""},
        {"typeof fu.loadFilenameLookupDictionaryFromFile", "undefined", ""},
        {"String(fu.loadFilenameLookup())", "undefined", "wrong number of arguments: 0, was expecting 1"},
        {"fu.purgeCachedEntries(); fu.fullPathForFilename('b.txt') === R + 'sub/b.txt'", "true", ""},
        {"fu.setPopupNotify(false); var a = fu.isPopupNotify(); fu.setPopupNotify(1); a + ' ' + fu.isPopupNotify()",
         "false true", ""},
        {"var w = fu.getWritablePath(); fu.setWritablePath(R); var r = fu.getWritablePath(); fu.setWritablePath(w);"
         " r === R",
         "true", ""},
        {"var d = fu.getDefaultResourceRootPath(); fu.setDefaultResourceRootPath(R + 'sub');"
         " var r = fu.getDefaultResourceRootPath(); fu.setDefaultResourceRootPath(d); r === R + 'sub/'",
         "true", ""},
    };
    // The resolution case shows how the orders combine: ['hd'] becomes hd/ followed by an empty
    // entry, 'sd' goes to the end, and 'xx' with true goes to the front. addSearchPath treats its
    // flag the same way, which puts sub/deep/ first and sub/ last.
    expectCases(cases);
    // The lookup's failure reports name its native operation.
    const Result lookup = call("fu.loadFilenameLookup()");
    // Script calls the function by its short name, but the report uses the long native one, which
    // is not itself a member of fu.
    EXPECT_NE(lookup.err.find("Failed to invoke js_engine_FileUtils_loadFilenameLookupDictionaryFromFile"),
              std::string::npos)
        << lookup.err;
}

TEST_F(ServiceBindingsTest, GetInstanceIdentityAndDelegates) {
    // fu was fetched by an earlier script in SetUp, so the identity holds across calls and not
    // just within one expression.
    EXPECT_EQ(
        call("jsb.FileUtils.getInstance() === jsb.FileUtils.getInstance() && fu === jsb.FileUtils.getInstance()").value,
        "true");
    // getInstance and setDelegate belong to the constructor; instances do not inherit getInstance.
    EXPECT_EQ(call("typeof jsb.FileUtils.prototype.getInstance + ' ' + typeof jsb.FileUtils.setDelegate").value,
              "undefined function");

    // Even the current file layer is refused as a delegate, as are a plain object, an object of
    // another bound class and a number. Calling without an argument is caught earlier, by the
    // count.
    const Case refused[] = {
        {"String(jsb.FileUtils.setDelegate(fu))", "undefined",
         "js_engine_FileUtils_setDelegate : Error processing arguments"},
        {"String(jsb.FileUtils.setDelegate({}))", "undefined",
         "js_engine_FileUtils_setDelegate : Error processing arguments"},
        {"String(jsb.FileUtils.setDelegate(jsb.PlistParser.getInstance()))", "undefined",
         "js_engine_FileUtils_setDelegate : Error processing arguments"},
        {"String(jsb.FileUtils.setDelegate(3))", "undefined",
         "js_engine_FileUtils_setDelegate : Error processing arguments"},
        {"String(jsb.FileUtils.setDelegate())", "undefined", "wrong number of arguments: 0, was expecting 1"},
    };
    expectCases(refused);
    // The refused calls must not have disturbed the layer: the object from SetUp still reads
    // files.
    EXPECT_EQ(call("fu.getStringFromFile(R + 'a.txt')").value, "hello");

    // With null the layer is replaced by a fresh one: the old object is cut off.
    engine::FileUtils* before = engine::FileUtils::getInstance();
    // fu stays alive in script after the swap, but its native object is gone. Using it must end in
    // undefined and a report, not in access to the freed layer.
    const Result replaced = call("jsb.FileUtils.setDelegate(null); String(fu.getStringFromFile(R + 'a.txt'))");
    EXPECT_EQ(replaced.value, "undefined");
    EXPECT_NE(replaced.err.find("js_engine_FileUtils_getStringFromFile : Invalid Native Object"), std::string::npos)
        << replaced.err;
    // The new script object differs from fu, and R is an absolute path, so the read needs none of
    // the old layer's search paths.
    const Result fresh =
        call("var f2 = jsb.FileUtils.getInstance(); (f2 !== fu) + ' ' + f2.getStringFromFile(R + 'a.txt')");
    EXPECT_EQ(fresh.value, "true hello");
    EXPECT_EQ(fresh.err, "");
    (void)before;
    // The replacement is a new object with its own settings, so it is given the scratch directory
    // as its writable path before anything else uses it.
    engine::FileUtils::getInstance()->setWritablePath(dir);
}

TEST_F(ServiceBindingsTest, DeviceStaticsAndTheMotionArray) {
    // Readings depend on the machine, so these cases check the type, the allowed range or the
    // member names instead of exact values. The calls live on the constructor, which is why the
    // prototype has no vibrate.
    const Case cases[] = {
        {"typeof jsb.Device.getDevicePixelRatio()", "number", ""},
        {"typeof jsb.Device.getDPI() + ' ' + typeof jsb.Device.getBatteryLevel()", "number number", ""},
        {"[0, 1, 2, 3].indexOf(jsb.Device.getDeviceRotation()) >= 0", "true", ""},
        {"[0, 1, 2].indexOf(jsb.Device.getNetworkType()) >= 0", "true", ""},
        {"Object.keys(jsb.Device.getSafeAreaEdge()).join(',')", "x,y,z,w", ""},
        {"typeof jsb.Device.getDeviceModel()", "string", ""},
        {"String(jsb.Device.vibrate(0.5))", "undefined", ""},
        {"String(jsb.Device.vibrate())", "undefined", "wrong number of arguments: 0, was expecting 1"},
        {"String(jsb.Device.setAccelerometerInterval('x'))", "undefined",
         "js_engine_Device_setAccelerometerInterval : Error processing arguments"},
        {"jsb.Device.setKeepScreenOn(true); jsb.Device.setKeepScreenOn(false); 'ok'", "ok", ""},
        {"typeof jsb.Device.prototype.vibrate", "undefined", ""},
    };
    expectCases(cases);

    // Three groups of three numbers make up the nine entries that script sees in the motion array.
    engine::platform::DeviceMotionSample sample;
    sample.userAcceleration = {0.5, 0.25, 0.125};
    sample.gravity = {0.0, -1.0, 0.0};
    sample.rotationRate = {1.0, 2.0, 3.0};
    // The sample is set before script enables the accelerometer, so that the first reading already
    // has data and does not depend on real hardware.
    engine::platform::MotionManager::setMeasuredSample(sample);
    // The text of m1 is taken before the second reading, because both readings return the same
    // array. The accelerometer is switched off again within the same script.
    const Result r = call("jsb.Device.setAccelerometerEnabled(true); var m1 = jsb.Device.getDeviceMotionValue();"
                          " var first = m1.join(','); var m2 = jsb.Device.getDeviceMotionValue();"
                          " jsb.Device.setAccelerometerEnabled(false);"
                          " (m1 === m2) + ' ' + m1.length + ' ' + first");
    EXPECT_EQ(r.err, "");
    // The first seven characters, "true 9 ", hold the identity of the two arrays and their length.
    EXPECT_EQ(r.value.substr(0, 7), "true 9 ") << r.value;
    // The sample was set by a static call that no engine run owns, so it has to be taken back
    // explicitly.
    engine::platform::MotionManager::resetHardware();
    // A new engine run makes a new array.
    EXPECT_EQ(call("globalThis.kept = jsb.Device.getDeviceMotionValue(); 'ok'").value, "ok");
    restart();
    // The array is kept for one run only: after the restart the old global is gone, and a new
    // array of nine entries is handed out.
    EXPECT_EQ(call("typeof kept + ' ' + jsb.Device.getDeviceMotionValue().length").value, "undefined 9");
}

} // namespace
