/*
 * Tests how task content is prepared before it is stored. For FSH textures the hashing mode picks
 * the hash text: the old texture's, the source's own, a random one or the group text. That text is
 * stamped into the stored copy. A file that is no texture, or a text record too small for the
 * text, is stored unchanged with a warning. Compressed tasks are stored packed while fifa.fat
 * records the unpacked size, and tasks on separately mounted BIGs are never hashed. The checks
 * also confirm that the user's source file is never changed.
 */
#include <gtest/gtest.h>

#include "codecs/refpack.h"
#include "engine_fixture.h"

namespace vestrak::testing {
namespace {

using TaskContentTest = EngineTest;

// Hash texts of the old and new textures, so the stored copy shows which one it carries.
constexpr const char* kOldHash = "0xaaaaaaaa";
constexpr const char* kNewHash = "0xbbbbbbbb";

// A random hash text is "0x" plus eight lowercase hex digits, ten characters in all.
bool IsRandomHashText(const std::string& text) {
  if (text.size() != 10 || text.rfind("0x", 0) != 0) return false;
  return text.find_first_not_of("0123456789abcdef", 2) == std::string::npos;
}

TEST_F(TaskContentTest, HashingModesStampTheExpectedText) {
  struct Case {
    FshHashing mode;
    bool existing;      // the texture is already in the file system
    std::string group;  // the task's fsh_hash from the parser
    std::string want;   // "old", "source", "random" or a literal text
  };
  const Case cases[] = {
      {FshHashing::kRetrieveOnly, true, "", "old"},
      {FshHashing::kRetrieveOnly, false, "", "source"},
      {FshHashing::kRetrieveAndRandom, true, "", "old"},
      {FshHashing::kRetrieveAndRandom, false, "", "random"},
      {FshHashing::kRandomOnly, true, "", "random"},
      {FshHashing::kGroupRandomOnly, true, "0xgroup", "0xgroup"},
      {FshHashing::kGroupRetrieveAndRandom, true, "0xgroup", "old"},
      {FshHashing::kGroupRetrieveAndRandom, false, "0xgroup", "0xgroup"},
      {FshHashing::kOff, true, "0xcccccccc",
       "0xcccccccc"},  // set with fshhash while hashing is off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.mode)) +
                 (c.existing ? " existing" : " new"));
    // Each case rebuilds the file system so no earlier run leaves a trace; pad.dat makes an added
    // file land at index 2.
    MakeFs({{0, {{"t.fsh", MakeFsh(kOldHash)}, {"pad.dat", ToBytes("p")}}}});
    // The source differs from the old texture in both hash text and pixel byte 0x22, so the stored
    // copy shows which part came from where.
    const Bytes source = MakeFsh(kNewHash, 0x22);
    // The add uses the same source under the new name u.fsh, so only the existing flag decides
    // whether an old hash can be retrieved.
    Task task = FileTask(c.existing ? TaskOp::kReplace : TaskOp::kAdd,
                         c.existing ? "t.fsh" : "u.fsh", "t.fsh", &source);
    task.fsh_mode = c.mode;
    task.fsh_hash = c.group;
    messages_.clear();
    RunFs({task});

    std::vector<BigFile> files = ParseBig(ReadBytes(Path("zdata_00.big")));
    // A replacement keeps index 0; an add is appended after t.fsh and pad.dat.
    const Bytes& stored = c.existing ? files[0].data : files[2].data;
    ASSERT_EQ(stored.size(), source.size());
    EXPECT_EQ(stored[30], 0x22) << "the new texture's own pixels";
    const std::string hash = FshHash(stored);
    if (c.want == "old") {
      EXPECT_EQ(hash, kOldHash);
      EXPECT_TRUE(Logged(MessageKind::kNote, std::string("t.fsh: hash retrieved ") + kOldHash))
          << Log();
    } else if (c.want == "source") {
      EXPECT_EQ(stored, source);
      // Storing the source unchanged needs no temporary copy.
      EXPECT_FALSE(Logged(MessageKind::kNote, "Creating temporary file for t.fsh")) << Log();
    } else if (c.want == "random") {
      EXPECT_TRUE(IsRandomHashText(hash)) << hash;
      EXPECT_NE(hash, kNewHash);
    } else {
      EXPECT_EQ(hash, c.want);
    }
    // The user's file is never written, and no temporary copy is left behind.
    EXPECT_EQ(ReadBytes(Path("src/t.fsh")), source);
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      // Temporary copies start with '~', so no such file may remain in the directory.
      EXPECT_NE(entry.path().filename().string()[0], '~') << entry.path();
    }
  }
}

TEST_F(TaskContentTest, HashTextForAFileThatIsNoTextureIsReportedAndStoredUnchanged) {
  MakeFs({{0, {{"a.dat", ToBytes("aaaa")}}}});
  const Bytes source = ToBytes("plain data");
  Task task = FileTask(TaskOp::kReplace, "a.dat", "a.dat", &source);
  task.fsh_hash = "0x12345678";
  RunFs({task});
  EXPECT_TRUE(Logged(MessageKind::kWarning, "Error hashing a.dat: Not a FSH file")) << Log();
  // The data is stored as given despite the hash request.
  EXPECT_EQ(ParseBig(ReadBytes(Path("zdata_00.big")))[0].data, source);
}

// An FSH whose text record holds exactly "a,0x1": the walk takes five 8-byte
// blocks and lands on the record, so the record has no room to spare.
Bytes TightFsh() {
  Bytes fsh = ToBytes("SHPI");
  fsh.resize(16, 0);
  fsh[8] = 1;  // one image
  // Directory row naming img0 at offset 24, right after the 16-byte header and this row.
  fsh.insert(fsh.end(), {'i', 'm', 'g', '0', 24, 0, 0, 0});
  // Five 8-byte blocks run from offset 24 to 64, where the text record begins.
  for (int block = 0; block < 5; ++block) fsh.insert(fsh.end(), {0x7D, 8, 0, 0, 0, 0, 0, 0});
  // The text record ends the file, so nothing follows "a,0x1".
  fsh.insert(fsh.end(), {6, 0, 0, 0, 'a', ',', '0', 'x', '1'});
  return fsh;
}

TEST_F(TaskContentTest, HashTextThatDoesNotFitLeavesTheTextureUnstamped) {
  MakeFs({{0, {{"t.fsh", TightFsh()}}}});
  const Bytes source = TightFsh();
  Task task = FileTask(TaskOp::kReplace, "t.fsh", "t.fsh", &source);
  task.fsh_mode = FshHashing::kRandomOnly;  // a fresh random text, longer than "0x1"
  RunFs({task});
  EXPECT_TRUE(Logged(MessageKind::kWarning,
                     "Error hashing t.fsh: the hash text does not fit into the text "
                     "record of 1 image"))
      << Log();
  // The texture is stored exactly as given, unstamped.
  EXPECT_EQ(ParseBig(ReadBytes(Path("zdata_00.big")))[0].data, source);
}

TEST_F(TaskContentTest, CompressedTasksAreStoredCompressedAndIndexedUnpacked) {
  MakeFs({{0, {{"t.fsh", MakeFsh(kOldHash)}}}});
  const Bytes texture = MakeFsh(kNewHash);
  const Bytes plain(3000, 'z');
  Task replace = FileTask(TaskOp::kReplace, "t.fsh", "t.fsh", &texture);
  replace.fsh_mode = FshHashing::kRetrieveOnly;
  // compress = 1 asks for packing; the loop below checks that each stored entry starts with the
  // two marker bytes.
  replace.compress = 1;
  Task add = FileTask(TaskOp::kAdd, "z.dat", "z.dat", &plain);
  add.compress = 1;
  RunFs({replace, add});

  std::vector<BigFile> files = ParseBig(ReadBytes(Path("zdata_00.big")));
  ASSERT_EQ(files.size(), 2u);
  for (const BigFile& file : files) {
    ASSERT_GE(file.data.size(), 5u);
    EXPECT_EQ(file.data[0], 0x10);
    EXPECT_EQ(file.data[1], 0xFB);
  }
  const Bytes unpacked = RefPackDecompress(files[0].data.data(), files[0].data.size(), "t.fsh");
  // Unpacking the stored texture shows the old hash, so stamping came before packing.
  EXPECT_EQ(FshHash(unpacked), kOldHash) << "stamped before compression";
  EXPECT_EQ(RefPackDecompress(files[1].data.data(), files[1].data.size(), "z"), plain);
  // The hashed texture is compressed in its "fsh" copy; no "fsc" copy is made for it.
  EXPECT_EQ(ReadBytes(Path("src/t.fsh")), texture);

  FatImage fat = ParseFat(ReadBytes(Path("fifa.fat")));
  ASSERT_EQ(fat.records.size(), 2u);
  // The FAT keeps z.dat's unpacked 3000 bytes and marks it compressed with class 1.
  EXPECT_EQ(fat.records[1].size, 3000u);
  EXPECT_EQ(fat.records[1].compression, 1);
}

TEST_F(TaskContentTest, TasksOnMountedBigsAreNeverHashed) {
  const Bytes old = MakeFsh(kOldHash);
  WriteBytes(Path("m.big"), MakeBig({{"t.fsh", old}}));
  const Bytes source = MakeFsh(kNewHash);
  Task task = FileTask(TaskOp::kReplace, "t.fsh", "t.fsh", &source);
  task.big_id = "m";
  task.fsh_mode = FshHashing::kRandomOnly;
  {
    auto engine = NewEngine("");
    engine->MountFS();
    engine->MountBigs({{Path("m.big"), "m", 0}});
    TaskList tasks = {task};
    engine->PrepareTasks(tasks);
    engine->ApplyTasks();
  }
  // The stored texture equals the source byte for byte, so no random text was stamped despite
  // kRandomOnly.
  EXPECT_EQ(ParseBig(ReadBytes(Path("m.big")))[0].data, source);
}

}  // namespace
}  // namespace vestrak::testing
