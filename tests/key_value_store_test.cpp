/*
 * Runs the settings store against real files: open takes in what the file holds, set changes the
 * store in memory, and save or the save at exit writes it out. Whole texts are compared, which
 * fixes the layout: sorted keys, two-space indent, no newline at the end. A file that cannot be
 * used gives an empty store and a problem record, telling where the old content is and whether the
 * store can still be written.
 */
#include "services/key_value_store.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "test_folder.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using snipwell::KeyValueStores;

namespace {

// The folder goes through dump, which adds the quotes and escapes, so a path with backslashes can
// be joined into the JSON text.
json defaultsWithFolder(const std::string& folder) {
  // Keys given out of order on purpose: the file sorts them.
  return json::parse(
      R"({"renameRule":"last-word","outputWidth":600,"outputHeight":800,"jpegQuality":92,"destinationDir":)" +
      json(folder).dump() + "}");
}

// Returns the raw text of the file, since parsing it back would hide the order and spacing under
// test.
std::string saveSettings(const fs::path& folder, const json& settings) {
  KeyValueStores stores(folder);
  auto handle = stores.open("settings.json", false);
  stores.set(handle, "settings", settings);
  stores.save(handle);
  return readText(folder / "settings.json");
}

TEST(SettingsFile, HasTheNineLinesOfTheDefaultsWithAFolder) {
  TestFolder folder;
  // JSON doubles each backslash of the path and the C++ literal doubles it again, so four here
  // stand for one in the folder's name.
  const std::string expected =
      "{\n"
      "  \"settings\": {\n"
      "    \"destinationDir\": \"C:\\\\Photos\\\\Out\",\n"
      "    \"jpegQuality\": 92,\n"
      "    \"outputHeight\": 800,\n"
      "    \"outputWidth\": 600,\n"
      "    \"renameRule\": \"last-word\"\n"
      "  }\n"
      "}";
  EXPECT_EQ(saveSettings(folder.path(), defaultsWithFolder("C:\\Photos\\Out")), expected);
}

TEST(SettingsFile, OrdersMembersByByteAndWritesNumbersAndTextAsGiven) {
  TestFolder folder;
  json settings = defaultsWithFolder("/home/anna/Ausweis – Fotos");
  settings["zoom"] = 2;
  settings["Zoom"] = true;
  settings["outputWidth"] = 100.5;
  settings["quote"] = "say \"hi\"\n";
  settings["empty"] = json::object();
  settings["list"] = json::array();
  const std::string text = saveSettings(folder.path(), settings);
  // In byte order capitals come first: Z is 0x5A and d is 0x64, so "Zoom" leads and "zoom" ends
  // the list. Empty containers stay on one line, and the dash is written as UTF-8, not as an
  // escape.
  EXPECT_EQ(text,
            "{\n"
            "  \"settings\": {\n"
            "    \"Zoom\": true,\n"
            "    \"destinationDir\": \"/home/anna/Ausweis – Fotos\",\n"
            "    \"empty\": {},\n"
            "    \"jpegQuality\": 92,\n"
            "    \"list\": [],\n"
            "    \"outputHeight\": 800,\n"
            "    \"outputWidth\": 100.5,\n"
            "    \"quote\": \"say \\\"hi\\\"\\n\",\n"
            "    \"renameRule\": \"last-word\",\n"
            "    \"zoom\": 2\n"
            "  }\n"
            "}");
}

TEST(SettingsFile, KeepsOtherTopLevelKeysAndTwoSavesAreByteIdentical) {
  TestFolder folder;
  writeText(folder / "settings.json", R"({"window":{"x":10},"settings":{"outputWidth":1200}})");
  KeyValueStores stores(folder.path());
  auto handle = stores.open("settings.json", false);
  auto [stored, exists] = stores.get(handle, "settings");
  EXPECT_TRUE(exists);
  EXPECT_EQ(stored, json::parse(R"({"outputWidth":1200})"));
  stores.set(handle, "settings", defaultsWithFolder("/out"));
  stores.save(handle);
  const std::string first = readText(folder / "settings.json");
  // A key that was never set must survive the save, laid out with the same indent as the rest.
  EXPECT_NE(first.find("\"window\": {\n    \"x\": 10\n  }"), std::string::npos) << first;
  stores.save(handle);
  EXPECT_EQ(readText(folder / "settings.json"), first);
}

TEST(SettingsFile, AMissingKeyAndAStoredNullAreTold) {
  TestFolder folder;
  writeText(folder / "settings.json", R"({"settings":null})");
  KeyValueStores stores(folder.path());
  auto handle = stores.open("settings.json", false);
  // Both lookups give a null value; only the flag beside it tells a stored null from an absent
  // key.
  EXPECT_EQ(stores.get(handle, "settings"), std::make_pair(json(nullptr), true));
  EXPECT_EQ(stores.get(handle, "other"), std::make_pair(json(nullptr), false));
}

class DamagedSettingsFile : public testing::TestWithParam<std::string> {};

TEST_P(DamagedSettingsFile, IsKeptAsideAndGivesAnEmptyStoreThatTheNextSaveReplaces) {
  TestFolder folder;
  writeText(folder / "settings.json", GetParam());
  KeyValueStores stores(folder.path());
  auto handle = stores.open("settings.json", false);
  EXPECT_FALSE(stores.get(handle, "settings").second);
  // Renamed aside at the open, before anything could write over it, and told.
  const auto problem = stores.problem(handle);
  ASSERT_TRUE(problem.has_value());
  EXPECT_TRUE(problem->writable);
  EXPECT_TRUE(std::regex_match(problem->keptAs, std::regex(R"(settings\.json\.damaged-\d{8}-\d{6})")))
      << problem->keptAs;
  EXPECT_EQ(readText(folder / problem->keptAs), GetParam());
  EXPECT_FALSE(fs::exists(folder / "settings.json"));
  stores.set(handle, "settings", json::parse(R"({"outputWidth":600})"));
  stores.save(handle);
  EXPECT_EQ(readText(folder / "settings.json"), "{\n  \"settings\": {\n    \"outputWidth\": 600\n  }\n}");
}

// The array and the number are valid JSON, but their top level is not an object, so they count as
// damaged too.
INSTANTIATE_TEST_SUITE_P(Table, DamagedSettingsFile,
                         testing::Values("not json at all", R"([{"settings":{}}])", "42", "", "{\"settings\":"));

TEST(SettingsFile, ASecondDamagedFileInTheSameSecondIsKeptUnderAnotherName) {
  TestFolder folder;
  std::vector<std::string> kept;
  for (int run = 0; run < 2; ++run) {
    writeText(folder / "settings.json", "broken " + std::to_string(run));
    // Each round needs a store of its own: within one, opening the same name again gives back the
    // store already open.
    KeyValueStores stores(folder.path());
    kept.push_back(stores.problem(stores.open("settings.json", false))->keptAs);
  }
  // Both are there, whether or not the clock moved on in between.
  EXPECT_NE(kept[0], kept[1]);
  EXPECT_EQ(readText(folder / kept[0]), "broken 0");
  EXPECT_EQ(readText(folder / kept[1]), "broken 1");
}

TEST(SettingsFile, ThatIsAFolderIsLeftAloneAndNeverWritten) {
  TestFolder folder;
  fs::create_directory(folder / "settings.json");
  writeText(folder / "settings.json" / "inside.txt", "mine");
  KeyValueStores stores(folder.path());
  auto handle = stores.open("settings.json", false);
  const auto problem = stores.problem(handle);
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->keptAs, "settings.json");
  EXPECT_FALSE(problem->writable);
  // Setting still works in memory. The explicit save must throw, while the save at exit has to
  // pass over this store quietly, as an exception there would fail the test.
  stores.set(handle, "settings", json::object());
  EXPECT_THROW(stores.save(handle), std::runtime_error);
  stores.saveAllAtExit();
  EXPECT_TRUE(fs::is_directory(folder / "settings.json"));
  EXPECT_EQ(readText(folder / "settings.json" / "inside.txt"), "mine");
}

TEST(KeyValueStores, WritesEveryOpenedStoreAtExitCreatingTheFolder) {
  TestFolder root;
  // Two levels are missing below the root, so the save has to create the parent folder as well.
  const fs::path folder = root / "config" / "dev.orlenby.snipwell";
  KeyValueStores stores(folder);
  stores.open("settings.json", false);
  EXPECT_FALSE(fs::exists(folder)) << "opening must not create the folder";
  stores.saveAllAtExit();
  EXPECT_EQ(readText(folder / "settings.json"), "{}");
}

TEST(KeyValueStores, TheSameNameGivesTheSameStoreAndOnlyPlainNamesOpen) {
  TestFolder folder;
  KeyValueStores stores(folder.path());
  auto first = stores.open("settings.json", false);
  stores.set(first, "k", 1);
  auto second = stores.open("settings.json", false);
  EXPECT_EQ(first, second);
  EXPECT_EQ(stores.get(second, "k").first, json(1));
  // Separators and ".." could lead out of the store's folder, so such names are refused before a
  // store is made.
  for (const char* name : {"../escape.json", "/etc/passwd", "a/b.json", "..", ""}) {
    EXPECT_THROW(stores.open(name, false), std::invalid_argument) << name;
  }
  EXPECT_THROW(stores.get(99, "k"), std::invalid_argument);
}

TEST(KeyValueStores, ASaveThatCannotSerializeFailsWithTheCause) {
  TestFolder folder;
  KeyValueStores stores(folder.path());
  auto handle = stores.open("settings.json", false);
  // The bytes 0xff and 0xfe never occur in UTF-8. Setting them is accepted; the JSON library
  // refuses them only when the text is dumped.
  stores.set(handle, "settings", std::string("\xff\xfe broken"));
  try {
    stores.save(handle);
    FAIL() << "saving invalid text succeeded";
  } catch (const std::runtime_error& error) {
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix and leaves the cause after it open.
    EXPECT_EQ(std::string(error.what()).rfind("Failed to serialize store. ", 0), 0u) << error.what();
  }
  // Serializing fails before the settings file comes into being, so not even an empty one may be
  // left.
  EXPECT_FALSE(fs::exists(folder / "settings.json"));
}

}  // namespace
