#include "save_export.hpp"

#include <gtest/gtest.h>

#include "host_fixtures.hpp"

namespace korvanta::host {
namespace {

using testing::FakePc;
using testing::readText;
using testing::writeText;

Json bytesJson(std::string_view bytes) {
  Json a = Json::array();
  for (unsigned char c : bytes) a.push_back(c);
  return a;
}

TEST(SaveExport, DialogIsOpenedWithTheSuggestedNameTypesAndExtension) {
  const FileType all{"All files (*.*)", "*.*"};
  struct Case {
    std::string name;
    std::string suggested;
    std::vector<FileType> types;
    std::optional<std::string> extension;
  };
  const Case cases[] = {
      {"route.rtz", "route.rtz", {{"RTZ file (*.rtz)", "*.rtz"}, all}, "rtz"},
      {"exports/Passage plan.gpx", "Passage plan.gpx", {{"GPX file (*.gpx)", "*.gpx"}, all}, "gpx"},
      {"C:\\Users\\me\\track.Kml", "track.Kml", {{"KML file (*.Kml)", "*.Kml"}, all}, "Kml"},
      {"  spaced name.csv \t", "spaced name.csv", {{"CSV file (*.csv)", "*.csv"}, all}, "csv"},
      {"a/b\\ \u00A0pack.tar.gz\u3000", "pack.tar.gz", {{"GZ file (*.gz)", "*.gz"}, all}, "gz"},
      {"README", "README", {all}, std::nullopt},
      {"", "voyage.rtz", {{"RTZ file (*.rtz)", "*.rtz"}, all}, "rtz"},
      {"    ", "voyage.rtz", {{"RTZ file (*.rtz)", "*.rtz"}, all}, "rtz"},
      {".hidden.gpx", "voyage.rtz", {{"RTZ file (*.rtz)", "*.rtz"}, all}, "rtz"},
      {"folder/", "voyage.rtz", {{"RTZ file (*.rtz)", "*.rtz"}, all}, "rtz"},
      {"folder/ .x", "voyage.rtz", {{"RTZ file (*.rtz)", "*.rtz"}, all}, "rtz"},
      {"ends with dot.", "ends with dot.", {all}, std::nullopt},
      // Control characters never reach a file name (a NUL would cut it short).
      {std::string("plan\0.exe.rtz", 13), "plan.exe.rtz", {{"RTZ file (*.rtz)", "*.rtz"}, all}, "rtz"},
      {"tab\tline\nfeed\x7f\u0085.gpx", "tablinefeed.gpx", {{"GPX file (*.gpx)", "*.gpx"}, all}, "gpx"},
      {std::string("\0\x01 \x1f", 4), "voyage.rtz", {{"RTZ file (*.rtz)", "*.rtz"}, all}, "rtz"},
      {"\n.hidden", "voyage.rtz", {{"RTZ file (*.rtz)", "*.rtz"}, all}, "rtz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePc pc;
    const Outcome o = pc.run("save_export", {{"name", c.name}, {"contents", Json::array()}});
    ASSERT_TRUE(o.ok()) << o.error;
    EXPECT_TRUE(o.value.is_null());  // the scripted dialog cancels by default
    ASSERT_EQ(pc.dialog.asked.size(), 1u);
    const SaveDialogRequest& r = pc.dialog.asked[0];
    EXPECT_EQ(r.fileName, c.suggested);
    EXPECT_EQ(r.types, c.types);
    EXPECT_EQ(r.defaultExtension, c.extension);
    EXPECT_TRUE(r.confirmOverwrite);
    EXPECT_EQ(r.folder, *pc.dirs.down);
  }
}

TEST(SaveExport, ChosenFileIsWrittenWholeAndItsPathReturned) {
  FakePc pc;
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  const auto target = *pc.dirs.docs / "route.rtz";
  writeText(target, "an older, longer file that is replaced completely");
  pc.dialog.answer = {SaveDialogAnswer::Kind::Chosen, target, {}};
  const Outcome o = pc.run("save_export", {{"name", "route.rtz"}, {"contents", bytesJson(bytes)}});
  ASSERT_TRUE(o.ok()) << o.error;
  EXPECT_EQ(o.value, Json(target.string()));
  EXPECT_EQ(readText(target), bytes);
  // Nothing else is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*pc.dirs.docs), {}), 1);
}

TEST(SaveExport, ContentsMayComeAsBase64Text) {
  FakePc pc;
  const auto target = *pc.dirs.down / "pack.zip";
  pc.dialog.answer = {SaveDialogAnswer::Kind::Chosen, target, {}};
  const Outcome o = pc.run("save_export", {{"name", "pack.zip"}, {"contents", "UEsDBAA="}});
  ASSERT_TRUE(o.ok()) << o.error;
  EXPECT_EQ(readText(target), std::string("PK\x03\x04\x00", 5));
}

TEST(SaveExport, CancelIsNullAndWritesNothing) {
  FakePc pc;
  pc.dialog.answer = {SaveDialogAnswer::Kind::Cancelled, *pc.dirs.down / "x.rtz", {}};
  const Outcome o = pc.run("save_export", {{"name", "x.rtz"}, {"contents", bytesJson("abc")}});
  ASSERT_TRUE(o.ok());
  EXPECT_TRUE(o.value.is_null());
  EXPECT_FALSE(std::filesystem::exists(*pc.dirs.down / "x.rtz"));
}

TEST(SaveExport, FailuresGiveTheirTexts) {
  {
    FakePc pc;
    pc.dialog.answer = {SaveDialogAnswer::Kind::Failed, {}, "The dialog could not open."};
    EXPECT_EQ(pc.run("save_export", {{"name", "a.gpx"}, {"contents", Json::array()}}).error,
              "The dialog could not open.");
  }
  {
    FakePc pc;
    const auto target = pc.scratch / "no-such-folder" / "a.gpx";
    pc.dialog.answer = {SaveDialogAnswer::Kind::Chosen, target, {}};
    EXPECT_EQ(pc.run("save_export", {{"name", "a.gpx"}, {"contents", Json::array()}}).error,
              "could not write " + target.string() + ": No such file or directory");
  }
  {
    // A path the system would read only up to its NUL is refused, and nothing is written.
    FakePc pc;
    const std::filesystem::path target = (*pc.dirs.down / "a.rtz").string() + std::string("\0.txt", 5);
    pc.dialog.answer = {SaveDialogAnswer::Kind::Chosen, target, {}};
    const Outcome o = pc.run("save_export", {{"name", "a.rtz"}, {"contents", bytesJson("data")}});
    EXPECT_EQ(o.error, "could not write " + target.string() + ": Invalid argument");
    EXPECT_TRUE(std::filesystem::is_empty(*pc.dirs.down));
  }
  {
    FakePc pc;
    pc.dirs.down.reset();
    pc.dirs.docs.reset();
    pc.dirs.homeDir = pc.scratch / "gone";
    EXPECT_EQ(pc.run("save_export", {{"name", "a.gpx"}, {"contents", Json::array()}}).error,
              "no writable folder to save into: No such file or directory");
    EXPECT_TRUE(pc.dialog.asked.empty());
  }
}

TEST(SaveExport, DefaultFolderFallsBackFromDownloadsToDocumentsToHome) {
  FakePc pc;
  EXPECT_EQ(defaultSaveFolder(pc.dirs).value, *pc.dirs.down);
  pc.dirs.down.reset();
  EXPECT_EQ(defaultSaveFolder(pc.dirs).value, *pc.dirs.docs);
  pc.dirs.docs = pc.scratch / "missing";  // named by the system but not there
  EXPECT_EQ(defaultSaveFolder(pc.dirs).value, *pc.dirs.homeDir);
}

TEST(SaveExport, DefaultExtensionIsAddedOnlyToNamesWithoutOne) {
  const std::optional<std::string> rtz = "rtz";
  EXPECT_EQ(withDefaultExtension("/d/route", rtz), "/d/route.rtz");
  EXPECT_EQ(withDefaultExtension("/d/route.txt", rtz), "/d/route.txt");
  EXPECT_EQ(withDefaultExtension("/d.x/route", rtz), "/d.x/route.rtz");
  EXPECT_EQ(withDefaultExtension("/d/route", std::nullopt), "/d/route");
}

}  // namespace
}  // namespace korvanta::host
