/*
 * Tests the stored preferences: typed values under string keys, kept in memory and written to a
 * JSON file in the persistent data folder on each change. A test usually sets values, calls
 * Restart to drop the memory, and reads again, so what it then sees must have come from the file.
 * Broken files and failed writes must not throw; they show up as warnings or errors in the log
 * sink that the fixture installs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Preferences.h"
#include "support/TestSupport.h"

using namespace corvanta::platform::engine;
namespace fs = std::filesystem;

namespace {

class PreferencesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::SetConsole(false);
        sink_ = TestLogSink::Install();
        Application::SetPersistentDataPath(dir_.str());
        // Preferences are shared by the whole process, so values from an earlier test have to be
        // forgotten. The folder is set first, and the next read then loads from it.
        Preferences::Reset();
    }
    void TearDown() override { Log::RemoveSink(sink_); }

    // What a new process would see.
    void Restart() {
        // Nothing is saved here on purpose: a value that survives was written by its setter. The
        // sink is cleared so that the counts cover just what happens after the restart.
        Preferences::Reset();
        sink_->Clear();
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            names.push_back(e.path().filename().string());
        return names;
    }
    void WriteFile(const std::string& text) const {
        // The temporary stream closes at the end of the statement, so the text is complete on disk
        // before anything reads it. Binary mode keeps the bytes as given.
        std::ofstream(dir_.path() / Preferences::kFileName, std::ios::binary) << text;
    }

    corvanta::test::TempDir dir_;
    std::shared_ptr<TestLogSink> sink_;
};

}  // namespace

TEST_F(PreferencesTest, KeyKeepsItsTypeAndOtherTypesAnswerTheDefault) {
    Preferences::SetInt("n", 5);
    Preferences::SetFloat("f", 0.25f);
    Preferences::SetString("s", "hello");
    struct Case {
        const char* key;
        int i;
        float f;
        std::string s;
    };
    // The defaults -7, -1 and "dflt" differ from the stored values, so a row shows which of the
    // two was returned. Numbers are not converted: the int 5 read as a float gives the default.
    const Case cases[] = {
        {"n", 5, -1.0f, "dflt"},
        {"f", -7, 0.25f, "dflt"},
        {"s", -7, -1.0f, "hello"},
        {"missing", -7, -1.0f, "dflt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Preferences::GetInt(c.key, -7), c.i) << c.key;
        EXPECT_EQ(Preferences::GetFloat(c.key, -1.0f), c.f) << c.key;
        EXPECT_EQ(Preferences::GetString(c.key, "dflt"), c.s) << c.key;
    }
    // Setting another type replaces the value and its type.
    Preferences::SetString("n", "now text");
    EXPECT_EQ(Preferences::GetInt("n", -7), -7);
    EXPECT_EQ(Preferences::GetString("n"), "now text");
    EXPECT_TRUE(Preferences::HasKey("n"));
    EXPECT_FALSE(Preferences::HasKey("missing"));
}

TEST_F(PreferencesTest, EveryChangeSurvivesARestartAndLeavesNoTemporaryFile) {
    const std::string bytes("\xff\x00\xfe raw", 7);  // not UTF-8, with a NUL inside
    // The smallest int. It is written as a subtraction because 2147483648 does not fit an int
    // literal.
    Preferences::SetInt("lan_count", -2147483647 - 1);
    Preferences::SetFloat("volume", 0.1f);
    // JSON has no number for infinity, so this value needs its own form in the file to come back.
    Preferences::SetFloat("far", INFINITY);
    Preferences::SetString("lan", "中文");
    Preferences::SetString("blob", bytes);
    Preferences::SetString("gone", "x");
    Preferences::DeleteKey("gone");
    // Six writes and a deletion have happened by now, and none of them left a second file.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"preferences.json"});

    Restart();
    EXPECT_EQ(Preferences::GetInt("lan_count"), -2147483647 - 1);
    EXPECT_EQ(Preferences::GetFloat("volume"), 0.1f);  // exactly the same float
    EXPECT_EQ(Preferences::GetFloat("far"), INFINITY);
    EXPECT_EQ(Preferences::GetString("lan"), "中文");
    EXPECT_EQ(Preferences::GetString("blob"), bytes);
    EXPECT_FALSE(Preferences::HasKey("gone"));
    EXPECT_EQ(sink_->Count(LogLevel::Warning) + sink_->Count(LogLevel::Error), 0u);

    // The file is plain JSON that a person can read.
    std::ifstream in(dir_.path() / Preferences::kFileName);
    auto root = nlohmann::json::parse(in);
    EXPECT_EQ(root["values"]["lan"]["value"], "中文");

    Preferences::DeleteAll();
    Restart();
    EXPECT_FALSE(Preferences::HasKey("lan"));
    // DeleteAll empties the values but leaves the file in place.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"preferences.json"});
}

TEST_F(PreferencesTest, CorruptFileStartsEmptyWithOneWarningAndIsReplacedOnWrite) {
    // Some of these are valid JSON of the wrong shape: an array, and an object without "values".
    // They count as corrupt just like text that does not parse.
    const std::string bad[] = {
        "{\"values\": {\"a\": ",  // cut short mid-write by another program
        "[1, 2, 3]",
        std::string("\x00\x01garbage", 9),
        "",
        "{\"format\": 1}",
    };
    for (const std::string& text : bad) {
        WriteFile(text);
        Restart();
        // This first read after the restart loads the file, so the one warning is logged here.
        EXPECT_FALSE(Preferences::HasKey("a")) << text;
        EXPECT_EQ(sink_->Count(LogLevel::Warning), 1u) << text;
        EXPECT_TRUE(sink_->Contains(LogLevel::Warning, "corrupt")) << text;
    }
    Preferences::SetInt("a", 1);
    Restart();
    EXPECT_EQ(Preferences::GetInt("a"), 1);
    EXPECT_EQ(sink_->Count(LogLevel::Warning), 0u);
}

TEST_F(PreferencesTest, BadEntriesAreSkippedAndGoodOnesKept) {
    // No Restart is needed, since nothing has been read since SetUp and the first getter loads
    // this text.
    WriteFile(R"({"format":1,"values":{
        "ok":{"type":"int","value":3},
        "huge":{"type":"int","value":99999999999},
        "wrongType":{"type":"int","value":"3"},
        "noType":{"value":1},
        "f":{"type":"float","value":2},
        "s":{"type":"string","value":"x"}}})");
    EXPECT_EQ(Preferences::GetInt("ok"), 3);
    // 99999999999 is beyond a 32-bit int, so the entry is dropped rather than cut down to fit.
    EXPECT_FALSE(Preferences::HasKey("huge"));
    EXPECT_FALSE(Preferences::HasKey("wrongType"));
    EXPECT_FALSE(Preferences::HasKey("noType"));
    // A whole number is accepted for a float entry, as JSON does not tell 2 from 2.0.
    EXPECT_EQ(Preferences::GetFloat("f"), 2.0f);
    EXPECT_EQ(Preferences::GetString("s"), "x");
    // Three entries are bad but they share a single warning.
    EXPECT_EQ(sink_->Count(LogLevel::Warning), 1u);
}

TEST_F(PreferencesTest, MissingFileStartsEmptyQuietlyAndStaleTemporaryFilesAreCleared) {
    // Looks like the remains of a write that was interrupted. The first read removes it, and
    // reading alone does not create a preferences file.
    std::ofstream(dir_.path() / ".preferences.json.Ab12Cd") << "{half";
    EXPECT_EQ(Preferences::GetInt("x", 4), 4);
    EXPECT_EQ(sink_->Count(LogLevel::Warning), 0u);
    EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(PreferencesTest, ValuesBelongToTheCurrentPersistentFolder) {
    corvanta::test::TempDir other;
    Preferences::SetInt("where", 1);
    Application::SetPersistentDataPath(other.str() + "/nested/folder");  // made on first write
    // Changing the folder is enough to change the values; no Reset is needed.
    EXPECT_FALSE(Preferences::HasKey("where"));
    Preferences::SetInt("where", 2);
    EXPECT_TRUE(fs::exists(other.path() / "nested/folder/preferences.json"));
    Application::SetPersistentDataPath(dir_.str());
    // The first folder's file was not touched by the write to the other one.
    EXPECT_EQ(Preferences::GetInt("where"), 1);
}

TEST_F(PreferencesTest, FailedWriteIsReportedAndTheValueKeptInMemory) {
    // A regular file where the folder should be: the folder cannot be made.
    std::ofstream(dir_.path() / "blocker") << "x";
    Application::SetPersistentDataPath((dir_.path() / "blocker").string());
    // The setter does not throw when the write fails. The failure shows in the log and in the
    // result of Save, while the value stays readable for this run.
    Preferences::SetInt("k", 9);
    EXPECT_EQ(Preferences::GetInt("k"), 9);
    EXPECT_TRUE(sink_->Contains(LogLevel::Error, "cannot write"));
    EXPECT_FALSE(Preferences::Save());
}
