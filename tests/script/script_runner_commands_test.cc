// The set-up and immediate commands, on a real temporary directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "platform/file_system.h"
#include "script/script_runner.h"
#include "script_test_util.h"

namespace vestrak {
namespace {

using testing::ScriptRunnerTest;

// Adds nothing to ScriptRunnerTest and only groups the tests of the immediate and set-up commands.
class CommandsTest : public ScriptRunnerTest {};

// $none$ expands to nothing, and that mountfs mounts nothing. So fs is the first directory
// actually mounted, and only the later mountfs other warns.
TEST_F(CommandsTest, MountFsTakesTheFirstDirectoryOnly) {
  EXPECT_EQ(Run("set $none$,\nmountfs $none$\nmountfs fs\nmountfs other"),
            "warning FS already mounted\n");
  EXPECT_EQ(Rel(parser_.plan.fs_dir), "@/fs/");
}

// A refused line records nothing: b.big, refused first for its reused ID and then by createbig, is
// still accepted by the last line, which gives no ID. The dump lists the three accepted mounts in
// script order, after the unchanged default settings.
TEST_F(CommandsTest, BigMountsRefuseReusedFilesAndIds) {
  temp_.Write("a.big", "BIGF");
  temp_.Write("b.big", "BIGF");
  EXPECT_EQ(Run("mountbig a.big, b1\n"
                "mountbig a.big, b2\n"
                "mountbig b.big, b1\n"
                "mountbig missing.big, b3\n"
                "createbig b.big, b4\n"
                "createbig new.big, b5\n"
                "createbig new.big, b5\n"
                "mountbig b.big\n"),
            "warning @/a.big was mounted earlier as b1\n"
            "warning BigID 'b1' was used earlier for @/a.big\n"
            "warning @/missing.big not found\n"
            "warning @/b.big already exists\n"
            "warning @/new.big was mounted earlier as b5\n"
            "warning BigID 'b5' was used earlier for @/new.big\n");
  EXPECT_EQ(Rel(parser_.Dump()),
            "fsdir \ngametype fifa06\nwritebh 1\nfshmode 2\nfshhash \n"
            "mount @/a.big id=b1 new=0\n"
            "mount @/new.big id=b5 new=1\n"
            "mount @/b.big id= new=0\n");
  EXPECT_FALSE(temp_.Exists("new.big"));  // made by the engine, not by the script
}

// gametype FM06 in upper case and fshhashing nonsense are both ignored without a report, so the
// accepted value before each stays. fshhash stores the whole rest of the line, including its
// spaces.
TEST_F(CommandsTest, SettingsCommands) {
  EXPECT_EQ(Run("disablebh\n"
                "gametype FM06\n"
                "gametype fm06\n"
                "gametype uefa2005\n"
                "fshhashing retrieve_only\n"
                "fshhashing nonsense\n"
                "fshhash 0x12345678 and more\n"),
            "note .bh files disabled\n"
            "note Game type is set to FIFA Manager 06\n"
            "note Game type is set to UEFA CL 04/05\n");
  EXPECT_FALSE(parser_.plan.write_bh);
  EXPECT_EQ(parser_.plan.game_type, "uefa2005");
  EXPECT_EQ(parser_.plan.fsh_mode, FshHashing::kRetrieveOnly);
  EXPECT_EQ(parser_.plan.fsh_hash, "0x12345678 and more");

  // Each keyword sets its own FshHashing value.
  const std::pair<const char*, FshHashing> modes[] = {
      {"off", FshHashing::kOff},
      {"retrieve_only", FshHashing::kRetrieveOnly},
      {"retrieve_and_random", FshHashing::kRetrieveAndRandom},
      {"random_only", FshHashing::kRandomOnly},
      {"group_random_only", FshHashing::kGroupRandomOnly},
      {"group_retrieve_and_random", FshHashing::kGroupRetrieveAndRandom}};
  for (const auto& [keyword, code] : modes) {
    Run(std::string("fshhashing ") + keyword);
    EXPECT_EQ(parser_.plan.fsh_mode, code) << keyword;
  }
}

// Each group mode replaces the hash with a new one: "0x" followed by eight lowercase hex digits,
// ten characters in all. EXPECT_NE relies on two draws never being equal.
TEST_F(CommandsTest, GroupHashingModesDrawANewSharedHashEachTime) {
  Run("fshhash fixed\nfshhashing group_random_only");
  const std::string first = parser_.plan.fsh_hash;
  Run("fshhashing group_retrieve_and_random");
  const std::string second = parser_.plan.fsh_hash;
  for (const std::string& hash : {first, second}) {
    ASSERT_EQ(hash.size(), 10u);
    EXPECT_EQ(hash.substr(0, 2), "0x");
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef", 2), std::string::npos) << hash;
  }
  EXPECT_NE(first, second);
  Run("fshhashing random_only");
  EXPECT_EQ(parser_.plan.fsh_hash, second);  // other modes keep the text
}

// A destination directory that does not exist is reported and then created. A missing destination
// field makes the line do nothing, without any report.
TEST_F(CommandsTest, CopyCreatesTheTargetDirectory) {
  temp_.Write("src/a.txt", "A");
  temp_.Write("src/b.txt", "B");
  EXPECT_EQ(Run("copy src\\a.txt, out\\deep\\a2.txt"),
            "step Copying @/src/a.txt to @/out/deep/a2.txt\n"
            "note @/out/deep/ does not exist. Creating...\n"
            "note Copying successed\n");
  EXPECT_TRUE(temp_.Exists("out/deep/a2.txt"));

  // A destination with wildcards stands for its directory.
  EXPECT_EQ(Run("copy src\\*.txt, all\\*.*"),
            "step Copying @/src/*.txt to @/all/\n"
            "note @/all/ does not exist. Creating...\n"
            "note Copying successed\n");
  EXPECT_TRUE(temp_.Exists("all/a.txt"));
  EXPECT_TRUE(temp_.Exists("all/b.txt"));

  EXPECT_EQ(Run("copy src\\none.txt, out"),
            "step Copying @/src/none.txt to @/out/\nwarning Copying failed\n");
  EXPECT_EQ(Run("copy src\\a.txt"), "");  // no destination: nothing at all
}

// mkdir of an existing directory still reports success. A path under a file gives two warnings,
// the first ending with text after ": ". rmdir removes the whole tree with its files, and a second
// rmdir of it fails.
TEST_F(CommandsTest, MkdirAndRmdir) {
  temp_.Write("file.txt", "x");
  temp_.Write("tree/sub/f.txt", "x");
  EXPECT_EQ(Run("mkdir a\\b\nmkdir a\\b"),
            "note @/a/b/ successfully created\n"
            "note @/a/b/ successfully created\n");
  const std::string failed = Run("mkdir file.txt\\x");
  EXPECT_EQ(failed.rfind("warning Failed creating @/file.txt/x/: ", 0), 0u) << failed;
  EXPECT_NE(failed.find("\nwarning Error creating @/file.txt/x/\n"), std::string::npos);

  EXPECT_EQ(Run("rmdir tree\nrmdir tree"),
            "note @/tree/ successfully deleted\n"
            "warning Error deleting @/tree/\n");
  EXPECT_FALSE(temp_.Exists("tree"));
  // A variable of a game that is not installed expands to nothing: nothing is deleted.
  EXPECT_EQ(Run("set $none$,\nrmdir $none$"), "warning Error deleting \n");
  EXPECT_TRUE(temp_.Exists("file.txt"));
}

#ifndef _WIN32
// The value is evaluated before it is written, so string{ hello } is stored as hello. Only the
// first write reads back a value. A write the platform refuses throws Error out of Run rather than
// being reported.
TEST_F(CommandsTest, WriteStoresARegistryValue) {
  EXPECT_EQ(Run("write registry{hkey_current_user:Software\\Vestrak:Name}, string{ hello }\n"
                "write Registry{HKEY_CURRENT_USER:Software\\Vestrak:Other}, x\n"
                "write registry{HKEY_USERS:Software\\Vestrak:Other}, x\n"),
            "");
  EXPECT_EQ(parser_.Evaluate("registry{HKEY_CURRENT_USER:Software\\Vestrak:Name}").Text(), "hello");
  EXPECT_EQ(parser_.Evaluate("registry{HKEY_CURRENT_USER:Software\\Vestrak:Other}").Text(), "");

  // A write the platform refuses reaches the caller.
  std::filesystem::remove("system.reg");
  EXPECT_THROW(Run("write registry{HKEY_LOCAL_MACHINE:Software\\Vestrak:Name}, x"), Error);
}
#endif

// With immediate_commands off, copy, mkdir, rmdir, include and write are all skipped without a
// report; even the included trace does not run. Only trace end still reports.
TEST_F(CommandsTest, ImmediateCommandsCanBeSwitchedOff) {
  temp_.Write("src.txt", "x");
  temp_.Write("inc.txt", "trace included");
  temp_.MakeDir("keep");
  parser_.immediate_commands = false;
  EXPECT_EQ(Run("copy src.txt, dst.txt\n"
                "mkdir made\n"
                "rmdir keep\n"
                "include inc.txt\n"
                "write registry{HKEY_CURRENT_USER:Software\\Vestrak:Name}, x\n"
                "trace end"),
            "trace end\n");
  EXPECT_FALSE(temp_.Exists("dst.txt"));
  EXPECT_FALSE(temp_.Exists("made"));
  EXPECT_TRUE(temp_.Exists("keep"));
  EXPECT_EQ(parser_.Evaluate("registry{HKEY_CURRENT_USER:Software\\Vestrak:Name}").Text(), "");
}

}  // namespace
}  // namespace vestrak
