// requireModule: path forms, relative lookup, the exports cache, the
// wrapper and the rewrite of nested calls.
#include "engine/bindings/manual/tests/support/RuntimeFixture.h"

#include <gmock/gmock.h>

using testing::HasSubstr;

namespace runtime_test {
namespace {

// Checks `requireModule` by writing small modules into the bundle and evaluating calls that load
// them. A name is completed with ".js" or, for a folder, "/index.js", the file is read, and nested
// `requireModule` calls in its text gain the module's directory as an extra argument so that
// relative names resolve. The module then runs in a wrapper and its exports are cached until the
// engine restarts. A module that throws is not cached, and a missing file fails even if its
// exports are.
class RequireModuleTest : public RuntimeTest {};

TEST_F(RequireModuleTest, SuffixIsAddedOnce) {
    put("lib/util.js", "exports.name = 'util';");
    // The name is shorter than the suffix ".js" itself, so a test of the last three characters has
    // to cope with only two.
    put("ab.js", "exports.name = 'ab';");
    EXPECT_EQ(run("requireModule('lib/util').name"), "util");
    EXPECT_EQ(run("requireModule('lib/util.js').name"), "util");
    EXPECT_EQ(run("requireModule('ab').name"), "ab");
}

TEST_F(RequireModuleTest, ExportsForms) {
    put("five.js", "module.exports = 5;");
    put("props.js", "exports.a = 1; exports.b = 2;");
    put("replaced.js", "module.exports = { c: 3 };");
    EXPECT_EQ(run("requireModule('five')"), "5");
    EXPECT_EQ(run("JSON.stringify(requireModule('props'))"), "{\"a\":1,\"b\":2}");
    EXPECT_EQ(run("JSON.stringify(requireModule('replaced'))"), "{\"c\":3}");
    // The loader resets the shared module object after each module.
    EXPECT_EQ(run("String(module.exports)"), "undefined");
}

TEST_F(RequireModuleTest, RelativePathsResolveAgainstTheRequiringModule) {
    // Neither call names a directory; the rewrite supplies "lib". `./b` is found as a file, while
    // `./c` is a folder and falls back to its "index.js".
    put("lib/a.js", "module.exports = requireModule('./b').name + '+' + requireModule('./c').name;");
    put("lib/b.js", "exports.name = 'b';");
    put("lib/c/index.js", "exports.name = 'c-index';");
    EXPECT_EQ(run("requireModule('lib/a')"), "b+c-index");
    // The same relative name from the top level is not found.
    Output output;
    EXPECT_EQ(run("String(requireModule('./b'))"), "undefined");
    EXPECT_THAT(output.err(), HasSubstr("doModuleRequire ./b, buffer is empty!\n"));
}

TEST_F(RequireModuleTest, ExplicitDirectoryArgument) {
    put("x/y/b.js", "exports.name = 'xy-b';");
    put("x/y/d/index.js", "exports.name = 'xy-d';");
    // The directory is accepted with and without a trailing slash, for a plain file and for a
    // folder with an index.
    EXPECT_EQ(run("requireModule('./b', '" + bundle + "x/y').name"), "xy-b");
    EXPECT_EQ(run("requireModule('./d', '" + bundle + "x/y/').name"), "xy-d");
}

TEST_F(RequireModuleTest, ExportsAreCachedButTheFileIsReadAgain) {
    // The counter lives on `globalThis`, so it outlasts the module and counts real evaluations.
    put("counted.js", "globalThis.evaluations = (globalThis.evaluations || 0) + 1; exports.n = evaluations;");
    EXPECT_EQ(run("var first = requireModule('counted'); first.n"), "1");
    EXPECT_EQ(run("requireModule('counted') === first"), "true");
    EXPECT_EQ(run("evaluations"), "1");

    // Every call reads the file: without it the cached exports are not reached.
    std::remove((bundle + "counted.js").c_str());
    Output output;
    EXPECT_EQ(run("String(requireModule('counted'))"), "undefined");
    EXPECT_THAT(output.err(), HasSubstr("doModuleRequire counted, buffer is empty!\n"));
    EXPECT_THAT(output.err(), HasSubstr("[ERROR] Failed to invoke moduleRequire, location: "));
}

TEST_F(RequireModuleTest, FailedModuleIsNotCached) {
    put("flaky.js", "if (globalThis.breakIt) throw new Error('broken module'); exports.ok = true;");
    ASSERT_TRUE(evalOk("globalThis.breakIt = true;"));
    // The second attempt must throw again. If the first had left its unfinished exports in the
    // cache, this one would return an object without any error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Output output;
        EXPECT_EQ(run("String(requireModule('flaky'))"), "undefined");
        const std::string err = output.err();
        EXPECT_THAT(err, HasSubstr("broken module")) << attempt;
        EXPECT_THAT(err, HasSubstr("[ERROR] Failed to invoke moduleRequire")) << attempt;
    }
    ASSERT_TRUE(evalOk("globalThis.breakIt = false;"));
    // The file is unchanged and only the flag differs, so success here means that the module was
    // evaluated afresh.
    EXPECT_EQ(run("requireModule('flaky').ok"), "true");
}

TEST_F(RequireModuleTest, NestedCallsGainTheModuleDirectory) {
    // A module that records the arguments of the calls the rewrite touches.
    put("dir/rw.js",
        "var rec = { requireModule: function() { return Array.prototype.slice.call(arguments); } };\n"
        "function myrequireModule() { return arguments.length; }\n"
        "function pick(a) { return a; }\n"
        "exports.method = rec.requireModule('a');\n"
        "exports.prefixed = myrequireModule('a');\n"
        "exports.nested = rec.requireModule(pick('p)q'), (1 + 2));\n"
        "exports.quoted = rec.requireModule(\"x(\" /* ) */);\n"
        "exports.twice = [rec.requireModule('1'), rec.requireModule('2')].map(function(c) { return c.length; });\n");
    // The added argument is the module's directory without a trailing slash.
    const std::string dir = bundle + "dir";
    EXPECT_EQ(run("JSON.stringify(requireModule('dir/rw').method)"), "[\"a\",\"" + dir + "\"]");
    // The longer name merely ends in `requireModule`, so the call is left alone and sees one
    // argument.
    EXPECT_EQ(run("requireModule('dir/rw').prefixed"), "1");
    // Neither the ")" inside the string nor the one closing `(1 + 2)` ends the call, so the
    // directory comes last, after 'p)q' and 3.
    EXPECT_EQ(run("JSON.stringify(requireModule('dir/rw').nested)"), "[\"p)q\",3,\"" + dir + "\"]");
    // Here the string holds an unmatched "(" and the comment a ")"; the scan must skip both to
    // find the real end of the call.
    EXPECT_EQ(run("JSON.stringify(requireModule('dir/rw').quoted)"), "[\"x(\",\"" + dir + "\"]");
    EXPECT_EQ(run("JSON.stringify(requireModule('dir/rw').twice)"), "[2,2]");
}

TEST_F(RequireModuleTest, CallsInsideLiteralsAndCommentsStayAsWritten) {
    put("lit/m.js", "var rec = { requireModule: function() { return arguments.length; } };\n"
                    "exports.strings = [\"requireModule('a')\", 'requireModule(\"b\")', `requireModule(c)`];\n"
                    "// requireModule(\n"
                    "/* requireModule('d') */ exports.afterComments = rec.requireModule('e');\n"
                    "exports.regex = /requireModule\\('/.source + \"it's\".replace(/'/g, '_');\n"
                    "exports.afterRegex = rec.requireModule('f');\n");
    EXPECT_EQ(run("JSON.stringify(requireModule('lit/m').strings)"),
              "[\"requireModule('a')\",\"requireModule(\\\"b\\\")\",\"requireModule(c)\"]");
    // Two arguments mean that the call was rewritten, although it follows two comments that
    // mention `requireModule(`.
    EXPECT_EQ(run("requireModule('lit/m').afterComments"), "2");
    // Both regex literals contain a single quote. Taken for the start of a string, it would hide
    // the code that follows, and the call counted by `afterRegex` would keep its one argument.
    EXPECT_EQ(run("requireModule('lit/m').regex"), "requireModule\\('it_s");
    EXPECT_EQ(run("requireModule('lit/m').afterRegex"), "2");
}

// Nested calls as deep as allowed around a long argument: the rewrite reads
// the text once, so this takes no time and no memory to speak of.
std::string nestedCalls(int levels, const std::string& inner) {
    // A level passes its value outwards only if it received the right directory, and otherwise
    // gives 'lost'. The innermost value therefore arrives only when the rewrite reached every
    // level.
    std::string text = "var rec = { requireModule: function(a, d) { return d === currentScriptDir ? a : 'lost'; } };\n"
                       "exports.value = ";
    for (int i = 0; i < levels; ++i) text += "rec.requireModule(";
    text += inner;
    text.append(static_cast<size_t>(levels), ')');
    return text + ";\n";
}

TEST_F(RequireModuleTest, DeepNestingIsRewrittenInOnePassAndBounded) {
    // The filler looks like tens of thousands of calls but sits inside a string literal. Its 17
    // characters are repeated until 460800 is reached, giving 460802, and that exact length must
    // come back, so nothing was inserted.
    std::string filler;
    while (filler.size() < 450 * 1024) filler += "requireModule(x) ";
    put("deep/ok.js", nestedCalls(1000, "'" + filler + "'.length"));
    EXPECT_EQ(run("requireModule('deep/ok').value"), std::to_string(filler.size()));

    // One level past the limit. The module is refused with a message of its own and does not run.
    put("deep/over.js", nestedCalls(1001, "1"));
    Output output;
    EXPECT_EQ(run("String(requireModule('deep/over'))"), "undefined");
    EXPECT_THAT(output.err(),
                HasSubstr("doModuleRequire deep/over, requireModule calls nest deeper than 1000 levels!\n"));
    EXPECT_THAT(output.err(), HasSubstr("[ERROR] Failed to invoke moduleRequire, location: "));
}

TEST_F(RequireModuleTest, DirectoryWithQuotesBackslashesAndGreatLength) {
    // The name ends in a backslash. Placed unescaped in a quoted script string, it would swallow
    // the closing quote, and the apostrophe would end the string early.
    const std::string odd = "it's a \\dir\\";
    put(odd + "/m.js", "exports.dir = currentScriptDir;");
    EXPECT_EQ(run("requireModule(" + std::string("'it\\'s a \\\\dir\\\\/m').dir")), bundle + odd);

    // Longer than any fixed buffer for the wrapper.
    std::string longDir;
    while (longDir.size() < 600) longDir += "deep-folder-name/";
    // Drops the final slash, since `currentScriptDir` carries none. The path is then 36 × 17 − 1 =
    // 611 characters long.
    longDir.pop_back();
    put(longDir + "/m.js", "exports.dir = currentScriptDir;");
    EXPECT_EQ(run("requireModule('" + longDir + "/m').dir"), bundle + longDir);
}

TEST_F(RequireModuleTest, BundleModulesAreNamedByTheirPathInTheBundle) {
    put("src/m.js", "exports.stack = new Error('here').stack;");
    const std::string stack = run("requireModule('src/m').stack");
    // The leading space shows that nothing stands before "src", and ":1:" that the wrapper adds no
    // line ahead of the module's own first line.
    EXPECT_THAT(stack, HasSubstr(" src/m.js:1:"));
    EXPECT_THAT(stack, testing::Not(HasSubstr("Game.app")));

    // Outside the bundle the full path names the module.
    writeFile(root + "docs/w.js", "exports.stack = new Error('here').stack;");
    EXPECT_THAT(run("requireModule('" + root + "docs/w').stack"), HasSubstr(root + "docs/w.js:1:"));
}

TEST_F(RequireModuleTest, EncryptedModules) {
    putEncrypted("enc/m.jsc", "exports.kind = 'encrypted';", /*gzip=*/true);
    // The plain file is there to be passed over: the encrypted sibling wins for modules as it does
    // for `require`.
    put("enc/m.js", "exports.kind = 'plain';");
    EXPECT_EQ(run("requireModule('enc/m').kind"), "encrypted");
}

TEST_F(RequireModuleTest, RestartEvaluatesModulesAgain) {
    // The random stamp identifies one evaluation: equal stamps mean the cache answered, different
    // ones that the module ran again.
    put("once.js", "exports.stamp = Math.random();");
    const std::string before = run("requireModule('once').stamp");
    EXPECT_EQ(run("requireModule('once').stamp"), before);
    restartEngine();
    EXPECT_NE(run("requireModule('once').stamp"), before);
}

TEST_F(RequireModuleTest, MissingModuleLeavesTheResultAlone) {
    se::AutoHandleScope scope;
    // A recognisable starting value, so that a failed load which cleared or overwrote the result
    // would be noticed.
    se::Value result(7);
    Output output;
    EXPECT_FALSE(doModuleRequire("none", &result, ""));
    EXPECT_EQ(result.toStringForce(), "7");
    // The file reader reports first and the module loader second. There is no "Failed to invoke"
    // line, because the function is called from C++ and not through its script binding.
    EXPECT_EQ(output.err(), "ScriptEngine::onGetStringFromFile none.js not found, possible missing file.\n"
                            "doModuleRequire none, buffer is empty!\n");
}

} // namespace
} // namespace runtime_test
