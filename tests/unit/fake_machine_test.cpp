// The fake machine's Windows rules: the errors and states a real Windows gives, so that code
// tested against the fake meets the same failures it would meet on a real machine.
#include <gtest/gtest.h>

#include <functional>

#include "os/fake/fake_os.h"

namespace vx::os {
namespace {

// Takes the text's own length, so no closing zero gets in: B("x") is a single byte, and
// B("abcdef") counts as six against the free space of the fake disk.
Bytes B(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// A disk with the setup's working folder, an installed copy and files held by programs.
class FakeDisk : public testing::Test {
 protected:
  FakeDisk() {
    files.AddFile("C:\\Setup\\Vexora.exe", "new server");
    files.AddFile("C:\\Vexora\\Vexora.exe", "old server");
    files.AddFile("C:\\Vexora\\Settings.ini", "settings");
    files.AddDirectory("C:\\Vexora\\accounts");
    files.AddDirectory("D:\\");
    // The error given to Hold also decides what the hold blocks. With access denied the file can
    // still be read, but not written, replaced or deleted; with a sharing violation even reading
    // it, or copying from it, is refused.
    files.Hold("C:\\Vexora\\Vexora.exe", kErrorAccessDenied);        // the running server
    files.Hold("C:\\Vexora\\Settings.ini", kErrorSharingViolation);  // open without sharing
  }
  // Must stay declared before files: members are initialised in the order of their declaration,
  // and the reference is bound to a part of this object.
  FakeOs fake;
  FakeFileSystem& files = fake.files;
};

struct FileCase {
  const char* what;
  // Takes the plain FileSystem interface rather than the fake, so a case goes through the same
  // calls as the code under test.
  std::function<ErrorCode(FileSystem&)> call;
  ErrorCode expected;
};

// All cases share one disk that is not reset between them. That works only because each of them
// has to fail and leave the disk alone; a case that succeeded would spoil the ones after it, so
// successes belong in the tests further down.
TEST_F(FakeDisk, FailsEachCallAsWindowsDoes) {
  const FileCase cases[] = {
      {"delete missing file", [](FileSystem& f) { return f.DeleteFile("C:\\Setup\\x.txt"); },
       kErrorFileNotFound},
      {"delete in missing folder", [](FileSystem& f) { return f.DeleteFile("C:\\No\\x.txt"); },
       kErrorPathNotFound},
      {"delete a folder", [](FileSystem& f) { return f.DeleteFile("C:\\Vexora\\accounts"); },
       kErrorAccessDenied},
      {"delete running program",
       [](FileSystem& f) { return f.DeleteFile("c:\\VEXORA\\vexora.exe"); }, kErrorAccessDenied},
      {"delete file open elsewhere",
       [](FileSystem& f) { return f.DeleteFile("C:\\Vexora\\Settings.ini"); },
       kErrorSharingViolation},
      {"read missing file",
       [](FileSystem& f) {
         // The bytes are thrown away here, as only the error code counts. What a failed read does
         // to the caller's buffer is checked in ReadsAFileARunningProgramHolds.
         Bytes b;
         return f.ReadFile("C:\\Setup\\x.txt", b);
       },
       kErrorFileNotFound},
      {"read in missing folder",
       [](FileSystem& f) {
         Bytes b;
         return f.ReadFile("C:\\No\\x.txt", b);
       },
       kErrorPathNotFound},
      {"read file open without sharing",
       [](FileSystem& f) {
         Bytes b;
         return f.ReadFile("C:\\Vexora\\Settings.ini", b);
       },
       kErrorSharingViolation},
      {"write into missing folder",
       [](FileSystem& f) { return f.WriteFile("C:\\No\\x.txt", B("x")); }, kErrorPathNotFound},
      {"write where a folder is",
       [](FileSystem& f) { return f.WriteFile("C:\\Vexora\\accounts", B("x")); },
       kErrorAccessDenied},
      {"write running program",
       [](FileSystem& f) { return f.WriteFile("C:\\Vexora\\Vexora.exe", B("x")); },
       kErrorAccessDenied},
      {"write invalid name", [](FileSystem& f) { return f.WriteFile("C:\\Setup\\a?.txt", B("x")); },
       kErrorInvalidName},
      {"copy missing source",
       [](FileSystem& f) { return f.CopyFile("C:\\Setup\\x.exe", "C:\\Vexora\\x.exe", false); },
       kErrorFileNotFound},
      {"copy into missing folder",
       [](FileSystem& f) { return f.CopyFile("C:\\Setup\\Vexora.exe", "C:\\No\\x", false); },
       kErrorPathNotFound},
      {"copy onto existing, fail if exists",
       [](FileSystem& f) {
         // The target exists and is held as well, so two errors would fit. The expected one shows
         // that existence is checked before the hold; the same copy with false as its last
         // argument gets as far as the hold and is denied.
         return f.CopyFile("C:\\Setup\\Vexora.exe", "C:\\Vexora\\Vexora.exe", true);
       },
       kErrorFileExists},
      {"copy over running program",
       [](FileSystem& f) {
         return f.CopyFile("C:\\Setup\\Vexora.exe", "C:\\Vexora\\Vexora.exe", false);
       },
       kErrorAccessDenied},
      {"copy a file open without sharing",
       [](FileSystem& f) {
         // Here it is the source that is held: a copy has to read it first, so the source's error
         // comes back although the target folder is there and the new name is free.
         return f.CopyFile("C:\\Vexora\\Settings.ini", "C:\\Setup\\s.ini", false);
       },
       kErrorSharingViolation},
      {"replace with missing source",
       [](FileSystem& f) { return f.ReplaceFile("C:\\Setup\\x", "C:\\Setup\\Vexora.exe"); },
       kErrorFileNotFound},
      {"replace running program",
       [](FileSystem& f) {
         // Only the target's hold stands in the way. Moving a held file to another name works, as
         // CopiesAndReplacesWholeFiles shows.
         return f.ReplaceFile("C:\\Setup\\Vexora.exe", "C:\\Vexora\\Vexora.exe");
       },
       kErrorAccessDenied},
      {"replace across drives",
       [](FileSystem& f) { return f.ReplaceFile("C:\\Setup\\Vexora.exe", "D:\\Vexora.exe"); },
       kErrorNotSameDevice},
      {"make folder through a file",
       [](FileSystem& f) { return f.CreateDirectories("C:\\Setup\\Vexora.exe\\sub"); },
       kErrorAlreadyExists},
      {"make folder on missing drive",
       [](FileSystem& f) { return f.CreateDirectories("E:\\Vexora"); }, kErrorPathNotFound},
  };
  // Taken once, before the loop, so a stray change made by one case also shows up in the cases
  // after it.
  const auto before = files.List();
  for (const FileCase& c : cases) {
    EXPECT_EQ(c.call(files), c.expected) << c.what;
    // A failed call changes nothing on the disk.
    EXPECT_EQ(files.List(), before) << c.what;
    // List gives paths only, so a file overwritten in place would go unnoticed there. The texts of
    // both programs are compared for that reason.
    EXPECT_EQ(files.Text("C:\\Vexora\\Vexora.exe"), "old server") << c.what;
    EXPECT_EQ(files.Text("C:\\Setup\\Vexora.exe"), "new server") << c.what;
  }
}

TEST_F(FakeDisk, TakesPathsAsWindowsDoes) {
  // Relative to the working folder, "/" a separator, ".." resolved, case ignored; the name
  // keeps the case it was made with.
  ASSERT_EQ(files.WriteFile("Sub\\..\\Readme.TXT", B("one")), kErrorSuccess);
  // Must find the file made by the line above and not create a second one: "Sub\..\Readme.TXT"
  // became C:\Setup\Readme.TXT, although no folder Sub exists, because ".." is resolved in the
  // text of the path.
  ASSERT_EQ(files.WriteFile("c:/SETUP/readme.txt", B("two")), kErrorSuccess);
  EXPECT_EQ(files.Text("C:\\Setup\\Readme.TXT"), "two");
  // A path that starts with a single backslash begins at the root of the current drive, here C:,
  // and not in the working folder.
  EXPECT_TRUE(files.FileExists("\\setup\\README.txt"));
  EXPECT_FALSE(files.DirectoryExists("C:\\Setup\\Readme.txt"));
  // A closing backslash makes no difference to a folder's path. The two questions also exclude
  // each other: a file is no directory, and a directory is no file.
  EXPECT_TRUE(files.DirectoryExists("c:\\vexora\\ACCOUNTS\\"));
  EXPECT_FALSE(files.FileExists("C:\\Vexora\\accounts"));
  EXPECT_NE(std::find(files.List().begin(), files.List().end(), "C:\\Setup\\Readme.TXT"),
            files.List().end());
}

TEST_F(FakeDisk, CreatesEveryMissingFolderOrStopsAtTheFirstFailure) {
  EXPECT_EQ(files.CreateDirectories("C:\\Vexora\\accounts\\"), kErrorSuccess);  // existed
  // Nothing was missing, so no call was made. The empty log also shows that the fixture's AddFile,
  // AddDirectory and Hold are not logged and so cannot shift the count of a planned fault.
  EXPECT_EQ(fake.faults.calls(), std::vector<std::string>{});
  EXPECT_EQ(files.CreateDirectories("C:\\Program Files\\Vexora\\logs\\"), kErrorSuccess);
  // One call for each folder that was missing: Program Files, Vexora and logs. The drive's root
  // exists and costs none.
  EXPECT_EQ(fake.faults.calls(), std::vector<std::string>(3, "CreateDirectory"));
  EXPECT_TRUE(files.DirectoryExists("C:\\Program Files\\Vexora\\logs"));

  // The 2 counts from this moment, not from the start of the log, which already holds three calls
  // of that name. The first call after it makes C:\A, the second fails at C:\A\B, and C is not
  // tried. C:\A stays, so a caller that wants it gone must remove it.
  fake.faults.FailCall("CreateDirectory", kErrorAccessDenied, 2);
  EXPECT_EQ(files.CreateDirectories("C:\\A\\B\\C"), kErrorAccessDenied);
  EXPECT_TRUE(files.DirectoryExists("C:\\A"));
  EXPECT_FALSE(files.DirectoryExists("C:\\A\\B"));
}

TEST_F(FakeDisk, CopiesAndReplacesWholeFiles) {
  // The last argument matters only when the target exists: with a new name, true succeeds as well.
  EXPECT_EQ(files.CopyFile("C:\\Setup\\Vexora.exe", "C:\\Vexora\\accounts\\x", true),
            kErrorSuccess);
  EXPECT_EQ(files.Text("C:\\Vexora\\accounts\\x"), "new server");
  files.AddFile("C:\\Setup\\old.txt", "old");
  EXPECT_EQ(files.CopyFile("C:\\Setup\\Vexora.exe", "C:\\Setup\\old.txt", false), kErrorSuccess);
  EXPECT_EQ(files.Text("C:\\Setup\\old.txt"), "new server");

  files.AddFile("C:\\Setup\\Vexora.tmp", "next");
  // A replace is a move: the target takes over the source's contents, and the source's name is
  // gone afterwards.
  EXPECT_EQ(files.ReplaceFile("C:\\Setup\\Vexora.tmp", "C:\\Setup\\Vexora.exe"), kErrorSuccess);
  EXPECT_EQ(files.Text("C:\\Setup\\Vexora.exe"), "next");
  EXPECT_FALSE(files.Contents("C:\\Setup\\Vexora.tmp"));
  // Into a new name, and the running program's file may be moved away (its hold goes along).
  EXPECT_EQ(files.ReplaceFile("C:\\Vexora\\Vexora.exe", "C:\\Vexora\\Vexora.old"), kErrorSuccess);
  EXPECT_EQ(files.Text("C:\\Vexora\\Vexora.old"), "old server");
  // The hold followed the file to its new name, so it has to be released under that name before
  // the delete can work.
  EXPECT_EQ(files.DeleteFile("C:\\Vexora\\Vexora.old"), kErrorAccessDenied);
  files.Release("C:\\Vexora\\Vexora.old");
  EXPECT_EQ(files.DeleteFile("C:\\Vexora\\Vexora.old"), kErrorSuccess);
  EXPECT_FALSE(files.Contents("C:\\Vexora\\Vexora.old"));
}

TEST_F(FakeDisk, FullDiskKeepsWhatFittedOfAWriteAndNothingOfACopy) {
  // Room for four bytes. The write of six stores "abcd", uses up the space and still reports the
  // failure, so a caller that gets this error has a cut-off file to clean up.
  files.free_space = 4;
  EXPECT_EQ(files.WriteFile("C:\\Setup\\a.txt", B("abcdef")), kErrorDiskFull);
  EXPECT_EQ(files.Text("C:\\Setup\\a.txt"), "abcd");
  // Ten bytes with no space left. Unlike the write, a copy that fails leaves no target behind.
  EXPECT_EQ(files.CopyFile("C:\\Setup\\Vexora.exe", "C:\\Setup\\b.exe", false), kErrorDiskFull);
  EXPECT_FALSE(files.Contents("C:\\Setup\\b.exe"));
  // Deleting gives the space back.
  EXPECT_EQ(files.DeleteFile("C:\\Setup\\a.txt"), kErrorSuccess);
  // The limit itself still fits: four bytes into the four that the delete gave back, which leaves
  // exactly zero.
  EXPECT_EQ(files.WriteFile("C:\\Setup\\c.txt", B("wxyz")), kErrorSuccess);
  EXPECT_EQ(files.free_space, 0u);
}

TEST_F(FakeDisk, ReadsAFileARunningProgramHolds) {
  // Filled beforehand so that the test can tell three results apart: replaced on success,
  // untouched on failure, and never merely emptied or appended to.
  Bytes data = B("unchanged");
  EXPECT_EQ(files.ReadFile("C:\\Vexora\\Vexora.exe", data), kErrorSuccess);
  EXPECT_EQ(data, B("old server"));
  data = B("unchanged");
  EXPECT_EQ(files.ReadFile("C:\\Vexora\\Settings.ini", data), kErrorSharingViolation);
  EXPECT_EQ(data, B("unchanged"));
}

// --- Registry ----------------------------------------------------------------------------

TEST(FakeRegistry, KeysAndValueNamesIgnoreCase) {
  FakeOs fake;
  std::unique_ptr<RegistryKey> key;
  ASSERT_EQ(fake.registry.CreateKey("Software\\Vexora\\Setup", kKeyAllAccess, key), kErrorSuccess);
  ASSERT_TRUE(key);
  EXPECT_TRUE(fake.registry.KeyExists("SOFTWARE\\vexora"));  // the keys above it are made
  EXPECT_EQ(key->WriteString("ImagePath", "C:\\a.exe"), kErrorSuccess);
  EXPECT_EQ(key->WriteString("IMAGEPATH", "C:\\b.exe"), kErrorSuccess);
  // Both writes went to one value. It has the newer data but keeps the spelling of the first
  // write, just as file names do.
  EXPECT_EQ(fake.registry.ValueNames("software\\vexora\\setup"), std::vector<Ansi>{"ImagePath"});
  Ansi value = "unchanged";
  EXPECT_EQ(key->ReadString("imagepath", value), kErrorSuccess);
  EXPECT_EQ(value, "C:\\b.exe");

  value = "unchanged";
  // A failed read leaves the caller's string alone, so a default put there beforehand survives a
  // missing value.
  EXPECT_EQ(key->ReadString("Missing", value), kErrorFileNotFound);
  EXPECT_EQ(value, "unchanged");
  EXPECT_EQ(key->DeleteValue("imagePATH"), kErrorSuccess);
  EXPECT_EQ(key->DeleteValue("ImagePath"), kErrorFileNotFound);
  EXPECT_FALSE(fake.registry.Value("Software\\Vexora\\Setup", "ImagePath"));
}

TEST(FakeRegistry, RefusesWhatTheRightsDoNotAllow) {
  FakeOs fake;
  // SetValue and Deny set the scene directly and need no opened key. The denial covers the named
  // key and the keys below it, whatever the case of the letters.
  fake.registry.SetValue("SYSTEM\\CurrentControlSet\\Services\\VexoraSvc", "ImagePath", "x");
  fake.registry.Deny("System\\CurrentControlSet\\Services");
  std::unique_ptr<RegistryKey> key;
  EXPECT_EQ(fake.registry.CreateKey("system\\currentcontrolset\\services", kKeyRead, key),
            kErrorAccessDenied);
  // A refused CreateKey hands out no key, so callers must check the code before they use the
  // pointer.
  EXPECT_FALSE(key);
  EXPECT_EQ(fake.registry.CreateKey("SYSTEM\\CurrentControlSet\\Services\\New", kKeyRead, key),
            kErrorAccessDenied);
  EXPECT_FALSE(fake.registry.KeyExists("SYSTEM\\CurrentControlSet\\Services\\New"));
  // ServicesX begins with the same text as the denied key but is its neighbour, not a key below
  // it. The denial must compare whole parts of the path, or this call would be refused too.
  EXPECT_EQ(fake.registry.CreateKey("SYSTEM\\CurrentControlSet\\ServicesX", kKeyRead, key),
            kErrorSuccess);

  // A key opened for reading cannot be written; a deleted key can do nothing.
  ASSERT_EQ(fake.registry.CreateKey("Software\\Vexora", kKeyRead, key), kErrorSuccess);
  // The rights asked for in CreateKey stay with the opened key. Reading rights are enough to
  // create a missing key, but not to change its values.
  EXPECT_EQ(key->WriteString("a", "b"), kErrorAccessDenied);
  EXPECT_EQ(key->DeleteValue("a"), kErrorAccessDenied);
  EXPECT_FALSE(fake.registry.Value("Software\\Vexora", "a"));
  // Deleting a key takes the keys below it along. The opened key object stays valid to call and
  // answers with an error.
  fake.registry.DeleteKey("software");
  Ansi value;
  EXPECT_EQ(key->ReadString("a", value), kErrorKeyDeleted);
  EXPECT_FALSE(fake.registry.KeyExists("Software\\Vexora"));
}

TEST(FakeRegistry, AsksTheFaultPlanOnEveryCall) {
  FakeOs fake;
  // Faults go by the name of the Windows call, not of the method: WriteString is RegSetValue.
  // Without a count the next call of that name fails, and that uses the fault up, so the second
  // write below succeeds.
  fake.faults.FailCall("RegSetValue", kErrorAccessDenied);
  std::unique_ptr<RegistryKey> key;
  ASSERT_EQ(fake.registry.CreateKey("Software\\Run", kKeyAllAccess, key), kErrorSuccess);
  EXPECT_EQ(key->WriteString("Vexora", "x"), kErrorAccessDenied);
  EXPECT_FALSE(fake.registry.Value("Software\\Run", "Vexora"));
  EXPECT_EQ(key->WriteString("Vexora", "x"), kErrorSuccess);
  Ansi value;
  EXPECT_EQ(key->ReadString("Vexora", value), kErrorSuccess);
  EXPECT_EQ(key->DeleteValue("Vexora"), kErrorSuccess);
  // The refused write is in the log too, hence RegSetValue twice. Looking in with registry.Value
  // leaves no entry, so a test can check the state without disturbing the order of calls.
  EXPECT_EQ(fake.faults.calls(),
            (std::vector<std::string>{"RegCreateKey", "RegSetValue", "RegSetValue", "RegQueryValue",
                                      "RegDeleteValue"}));
}

// --- Profile -----------------------------------------------------------------------------

struct ProfileCase {
  const char* before;  // nullptr: no file
  const char* section;
  const char* key;
  const char* after;
};

class FakeProfileWrite : public testing::TestWithParam<ProfileCase> {};

TEST_P(FakeProfileWrite, ChangesOnlyItsOwnLine) {
  FakeOs fake;
  const Ansi file = "C:\\Group\\Vexora Suite Online.url";
  // Needed even when the case starts without a file: the write creates the file, but not its
  // folder.
  fake.files.AddDirectory("C:\\Group");
  if (GetParam().before) fake.files.AddFile(file, GetParam().before);
  ASSERT_EQ(fake.profile.WriteString(GetParam().section, GetParam().key, "http://v", file),
            kErrorSuccess);
  EXPECT_EQ(fake.files.Text(file), GetParam().after);
}

// The third case starts with bare "\n" line ends and no end on its last line. The write turns all
// of them into "\r\n" and closes the last line. Its new key goes in before the blank line that
// parts the sections, so it directly follows IconIndex=1.
INSTANTIATE_TEST_SUITE_P(
    WritePrivateProfileString, FakeProfileWrite,
    testing::Values(
        ProfileCase{nullptr, "InternetShortcut", "URL", "[InternetShortcut]\r\nURL=http://v\r\n"},
        // The value is replaced in its own line; section and key without regard to case.
        ProfileCase{"[Other]\r\nURL=keep\r\n[internetshortcut]\r\nIconIndex=1\r\nurl=old\r\n",
                    "InternetShortcut", "URL",
                    "[Other]\r\nURL=keep\r\n[internetshortcut]\r\nIconIndex=1\r\nurl=http://v\r\n"},
        // A new key follows the section's last line; blank lines and comments stay.
        ProfileCase{"; comment\n[InternetShortcut]\nIconIndex=1\n\n[Other]\nA=1",
                    "InternetShortcut", "URL",
                    "; comment\r\n[InternetShortcut]\r\nIconIndex=1\r\nURL=http://v\r\n\r\n"
                    "[Other]\r\nA=1\r\n"},
        // A new section goes at the end.
        ProfileCase{"[Other]\r\nA=1\r\n", "InternetShortcut", "URL",
                    "[Other]\r\nA=1\r\n[InternetShortcut]\r\nURL=http://v\r\n"}));

TEST(FakeProfile, FailsAsWindowsDoes) {
  FakeOs fake;
  fake.files.AddFile("C:\\Group\\held.url", "[A]\r\n");
  fake.files.Hold("C:\\Group\\held.url", kErrorSharingViolation);
  fake.files.AddDirectory("C:\\Group\\folder.url");
  // A profile write obeys the rules of the file system: a missing folder, a held file and a folder
  // in the file's place give the same errors as WriteFile does.
  EXPECT_EQ(fake.profile.WriteString("A", "B", "C", "C:\\Missing\\x.url"), kErrorPathNotFound);
  EXPECT_EQ(fake.profile.WriteString("A", "B", "C", "C:\\Group\\held.url"), kErrorSharingViolation);
  EXPECT_EQ(fake.files.Text("C:\\Group\\held.url"), "[A]\r\n");
  EXPECT_EQ(fake.profile.WriteString("A", "B", "C", "C:\\Group\\folder.url"), kErrorAccessDenied);
  // A planned fault stops the call before it touches the disk, so no file appears. A disk that is
  // really full, set through free_space, can leave part of a written file.
  fake.faults.FailCall("WritePrivateProfileString", kErrorDiskFull);
  EXPECT_EQ(fake.profile.WriteString("A", "B", "C", "C:\\Group\\new.url"), kErrorDiskFull);
  EXPECT_FALSE(fake.files.Contents("C:\\Group\\new.url"));
  // Flushing succeeds though the file does not exist. The path is noted in flushed, where a test
  // can see that its code asked for the flush.
  EXPECT_EQ(fake.profile.Flush("C:\\Group\\new.url"), kErrorSuccess);
  EXPECT_EQ(fake.profile.flushed, std::vector<Ansi>{"C:\\Group\\new.url"});
}

// --- System, launcher, clock ---------------------------------------------------------------

TEST(FakeSystem, WordsErrorsAsWindows) {
  FakeSystem system;
  // The texts carry no line break at the end, unlike those Windows' own FormatMessage gives by
  // default, so they can go into a longer message as they are.
  EXPECT_EQ(system.ErrorMessage(5), "Access is denied.");
  EXPECT_EQ(system.ErrorMessage(2), "The system cannot find the file specified.");
  EXPECT_EQ(system.ErrorMessage(3), "The system cannot find the path specified.");
  EXPECT_EQ(system.ErrorMessage(32),
            "The process cannot access the file because it is being used by another process.");
  EXPECT_EQ(system.ErrorMessage(112), "There is not enough space on the disk.");
  // A code without a known text gives an empty string and not an error, so a caller needs wording
  // of its own for that case.
  EXPECT_EQ(system.ErrorMessage(0xDEAD), "");
}

TEST(FakeLauncher, TheDesktopsShellTakesARequestOnlyWhenEveryCallOfItsChainWorks) {
  FakeOs fake;
  fake.files.AddFile("C:\\Vexora\\Vexora.exe", "x");
  // The program is named without a folder and is looked up in the directory passed along, which is
  // why the first launch counts as found.
  EXPECT_TRUE(fake.launcher.ShellExecuteAsUser("open", "Vexora.exe", "", "C:\\Vexora", 1).taken());
  EXPECT_TRUE(fake.launcher.ShellExecuteAsUser("open", "C:\\None.exe", "", "", 1).taken());
  EXPECT_TRUE(fake.launcher.ShellExecuteAsUser("", "http://example.invalid/", "", "", 1).taken());
  ASSERT_EQ(fake.launcher.launches.size(), 3u);
  EXPECT_EQ(fake.launcher.launches[0].directory, "C:\\Vexora");
  EXPECT_TRUE(fake.launcher.launches[0].found);
  EXPECT_FALSE(fake.launcher.launches[1].found);  // the shell finds that out later, on its own
  // An address is no file on the disk, yet it counts as found.
  EXPECT_TRUE(fake.launcher.launches[2].found);

  fake.faults.FailCall("QueryActiveShellView", kErrorAccessDenied);
  ShellRequest refused =
      fake.launcher.ShellExecuteAsUser("open", "Vexora.exe", "", "C:\\Vexora", 1);
  EXPECT_EQ(refused.failed_call, "QueryActiveShellView");
  // A Windows error code is wrapped into an HRESULT: access denied is 5, which gives 0x80070000 +
  // 5 = 0x80070005. The value 0x80004005 further down is an HRESULT already and comes back
  // unchanged. The casts avoid comparing a signed with an unsigned number.
  EXPECT_EQ(static_cast<uint32_t>(refused.result), 0x80070005u);
  fake.faults.FailCall("get_Application", 0x80004005u);
  refused = fake.launcher.ShellExecuteAsUser("open", "Vexora.exe", "", "C:\\Vexora", 1);
  EXPECT_EQ(refused.failed_call, "get_Application");
  EXPECT_EQ(static_cast<uint32_t>(refused.result), 0x80004005u);
  fake.launcher.desktop_shell = false;
  refused = fake.launcher.ShellExecuteAsUser("open", "Vexora.exe", "", "C:\\Vexora", 1);
  EXPECT_EQ(refused.failed_call, "FindWindowSW");
  // S_FALSE is not negative, so a check that looks only for negative results would take a missing
  // desktop shell for success.
  EXPECT_EQ(refused.result, kSFalse);
  EXPECT_EQ(fake.launcher.launches.size(), 3u);  // none of them started anything
}

TEST(FakeClock, MovesOnlyWhenSleepingAndWraps) {
  FakeClock clock;
  // Close to the end of the 32-bit range: 0xFFFFFF00 + 0x200 is 0x100000100, of which the low 32
  // bits, 0x100, remain. Code that compares ticks has to cope with a later tick that is the
  // smaller number.
  clock.tick = 0xFFFFFF00u;
  uint32_t seen = 0;
  // The callback is given the tick after the sleep was added, so a test can change the machine at
  // the moment the sleeper wakes.
  clock.on_sleep.push_back([&](uint32_t tick) { seen = tick; });
  clock.Sleep(0x200);
  EXPECT_EQ(clock.TickCount(), 0x100u);
  EXPECT_EQ(seen, 0x100u);
  EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{0x200});
}

// --- Fault plan ----------------------------------------------------------------------------

TEST(FaultPlan, FailsTheChosenCallOnly) {
  FaultPlan plan;
  // Calls are counted for each name apart: the CopyFile in between does not bring the DeleteFile
  // fault any closer. The calls of DeleteFile give success, failure, success.
  plan.FailCall("DeleteFile", kErrorAccessDenied, 2);
  plan.FailCall("CopyFile", kErrorDiskFull);
  EXPECT_EQ(plan.Check("DeleteFile"), kErrorSuccess);
  EXPECT_EQ(plan.Check("CopyFile"), kErrorDiskFull);
  EXPECT_EQ(plan.Check("DeleteFile"), kErrorAccessDenied);
  EXPECT_EQ(plan.Check("DeleteFile"), kErrorSuccess);
  EXPECT_EQ(plan.Check("CopyFile"), kErrorSuccess);
  EXPECT_EQ(plan.calls(), (std::vector<std::string>{"DeleteFile", "CopyFile", "DeleteFile",
                                                    "DeleteFile", "CopyFile"}));
}

TEST(FaultPlan, FailsAlwaysOrByLoggedIndexUntilCleared) {
  FaultPlan plan;
  plan.FailAlways("RegCreateKey", kErrorAccessDenied);
  // The index starts at 0 and counts all calls whatever their name, failed ones included:
  // RegCreateKey is 0 and 1, WriteFile is 2 and 3.
  plan.FailLoggedCall(3, kErrorSharingViolation);
  EXPECT_EQ(plan.Check("RegCreateKey"), kErrorAccessDenied);
  EXPECT_EQ(plan.Check("RegCreateKey"), kErrorAccessDenied);
  EXPECT_EQ(plan.Check("WriteFile"), kErrorSuccess);
  EXPECT_EQ(plan.Check("WriteFile"), kErrorSharingViolation);  // the fourth call of the log
  EXPECT_EQ(plan.Check("WriteFile"), kErrorSuccess);
  // Drops the planned faults and the log together, so indexes given afterwards count from 0 again.
  plan.Clear();
  EXPECT_TRUE(plan.calls().empty());
  EXPECT_EQ(plan.Check("RegCreateKey"), kErrorSuccess);
}

// Every call the fake file system serves can be made to fail alone, which the run then sees.
TEST(FaultPlan, FailsAnyLoggedCallOfARunAlone) {
  // The machine comes from outside so that a fault can be planned before the run starts. The codes
  // are ignored on purpose: the run goes on after a failure, and only the list of paths shows what
  // went wrong.
  auto run = [](FakeOs& fake) {
    fake.files.AddFile("C:\\Setup\\Vexora.exe", "new server");
    FakeFileSystem& f = fake.files;
    f.CreateDirectories("C:\\Out\\Sub");
    f.CopyFile("C:\\Setup\\Vexora.exe", "C:\\Out\\Sub\\a", false);
    f.WriteFile("C:\\Out\\b", B("b"));
    f.ReplaceFile("C:\\Out\\b", "C:\\Out\\c");
    f.DeleteFile("C:\\Setup\\Vexora.exe");
    return f.List();
  };
  FakeOs reference;
  const std::vector<Ansi> undisturbed = run(reference);
  const std::vector<std::string> calls = reference.faults.calls();
  // Pins the order, as the loop below relies on index i meaning the same call in each new run.
  // CreateDirectories accounts for two entries, C:\Out and C:\Out\Sub.
  ASSERT_EQ(calls, (std::vector<std::string>{"CreateDirectory", "CreateDirectory", "CopyFile",
                                             "WriteFile", "ReplaceFile", "DeleteFile"}));
  for (size_t i = 0; i < calls.size(); ++i) {
    FakeOs fake;
    fake.faults.FailLoggedCall(i, kErrorAccessDenied);
    // Works because each step leaves its own mark in the list. If call 2 fails, a is missing; if
    // call 4 fails, b stays and c is missing; if call 5 fails, Vexora.exe is still there. A step
    // added to the run needs such a mark too.
    EXPECT_NE(run(fake), undisturbed) << "call " << i << ": " << calls[i];
  }
}

}  // namespace
}  // namespace vx::os
