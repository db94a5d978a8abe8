/*
 * Runs the generator that turns a web build into a C++ table, and checks its exit status, its
 * output and its warnings. Each test lays out a folder in a temporary directory, calls the tool
 * through the shell and searches the text it wrote.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_store.hpp"

namespace pos::host {
namespace {

namespace fs = std::filesystem;

struct Run {
    int status;
    std::string source;  // the generated C++
    std::string err;
};

// Standard error goes to a file so that warnings can be searched. The paths are wrapped in single
// quotes for the shell, so they must not contain that character themselves.
Run generate(const fs::path& dist, const fs::path& work) {
    fs::path out = work / "table.cpp", err = work / "err.txt";
    std::string cmd = std::string(POS_WEBFILES_GEN) + " --dist '" + dist.string() +
                      "' --fallback '" + POS_WEBFILES_FALLBACK + "' --out '" + out.string() +
                      "' --function pos::test::t 2>'" + err.string() + "'";
    // The tool runs while r is being initialised, so both files are complete when they are read
    // below.
    Run r{std::system(cmd.c_str()), "", ""};
    std::stringstream a, b;
    a << std::ifstream(out).rdbuf();
    b << std::ifstream(err).rdbuf();
    r.source = a.str();
    r.err = b.str();
    return r;
}

TEST(WebFilesGenerator, WithoutAWebBuildTheMinimalPageIsBuiltIn) {
    test::TempDir work;
    fs::create_directories(work.path() / "half" / "assets");
    // The temporary stream closes at the end of the statement, which puts the content on disk
    // before the generator starts.
    std::ofstream(work.path() / "half" / "assets" / "a.js") << "1";  // no entry document
    for (const auto& dist : {work.path() / "missing", work.path() / "half"}) {
        auto r = generate(dist, work.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.source.find("from the fallback page"), std::string::npos) << dist;
        EXPECT_NE(r.source.find("{\"/index.html\", "), std::string::npos);
        EXPECT_NE(r.source.find("{\"/fallback.css\", "), std::string::npos);
        // A folder without an entry document is passed over entirely; its script must not end up
        // beside the fallback page.
        EXPECT_EQ(r.source.find("a.js"), std::string::npos);
    }
}

TEST(WebFilesGenerator, WarnsAboutScriptsThatEvaluateStrings) {
    test::TempDir work;
    fs::path dist = work.path() / "dist";
    fs::create_directories(dist);
    std::ofstream(dist / "index.html") << "<!DOCTYPE html><title>x</title>";
    // Near misses that must not raise a warning: eval as a method or a string key, and longer
    // names that contain it.
    std::ofstream(dist / "ok.js") << "obj.eval(1); medieval(2); x.$eval(3); evaluate(); o['eval'];";
    std::ofstream(dist / "bad.js") << "var f = new Function('return 1');";
    // An indirect call, where eval is not directly followed by its argument list, has to be
    // noticed too.
    std::ofstream(dist / "worse.js") << "(0,eval)('1')";
    auto r = generate(dist, work.path());
    // Evaluating strings leads to a warning, not to a failed build.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.source.find("from the web build"), std::string::npos);
    EXPECT_NE(r.err.find("/bad.js evaluates strings"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/worse.js evaluates strings"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("/ok.js"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace pos::host
