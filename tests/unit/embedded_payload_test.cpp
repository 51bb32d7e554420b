// The payload the setup program carries: SHA-256, the cabinet's checks before anything is
// written, the private folder and its record, and a run of the whole program with it.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/error.h"
#include "base/sha256.h"
#include "install/embedded_payload.h"
#include "install/folder_rights.h"
#include "install/setup_keys.h"
#include "os/fake/fake_os.h"
#include "setup/program.h"
#include "unit/cabinet_writer.h"
#include "unit/headless_app.h"
#include "unit/translation_data.h"

namespace vx::install::payload_test {
namespace {

using test::CabinetEntry;

// 55 bytes are the longest text that still shares its 64-byte block with the padding byte and the
// 8-byte length (55 + 1 + 8).
TEST(Sha256, GivesTheStandardsDigests) {
  const struct {
    std::string text;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits into the block of the last bytes.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      // Around the end of a block (digests from Python's hashlib).
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexText(Sha256Of(c.text)), c.digest) << c.text.size() << " bytes";
    // The same bytes in pieces of every size up to a block and more.
    for (size_t piece : {1, 7, 63, 64, 65}) {
      // Pieces of 63 and 65 bytes make the block boundary fall at a different place in each
      // Update, so bytes kept over from one call to the next are tested too. For the empty text
      // the loop makes no Update at all, and Finish alone must give the digest.
      Sha256 hash;
      for (size_t at = 0; at < c.text.size(); at += piece)
        hash.Update(c.text.data() + at, std::min(piece, c.text.size() - at));
      EXPECT_EQ(HexText(hash.Finish()), c.digest) << c.text.size() << " bytes by " << piece;
    }
  }
}

constexpr char kTemp[] = "C:\\Windows\\Temp";

os::Bytes AsBytes(std::string_view text) {
  return os::Bytes(text.begin(), text.end());
}

// One line of the digest list: the hex digest, two blanks, the file's name and a line feed. The
// list says which files may be in the cabinet as well as what they hold.
std::string DigestLine(const CabinetEntry& file) {
  return HexText(Sha256Of(file.bytes)) + "  " + file.name + "\n";
}

// The demo payload's files (a program larger than one data block), and a machine whose program
// carries them.
std::vector<CabinetEntry> PayloadFiles() {
  // The pattern repeats every 251 bytes, which divides no power of two: 32768 % 251 is 138, so
  // blocks of that size start at different points of the pattern. A block repeated or put in the
  // wrong place therefore changes the file.
  std::string program(70000, '\0');
  for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 7 % 251);
  std::vector<CabinetEntry> files = {{"Vexora.exe", program},
                                     {"VexoraAdmin.exe", program + "admin"},
                                     {"Uninstall.exe", "uninstall"},
                                     {"LICENSE.htm", "<html>licence</html>"}};
  for (const char* batch :
       {"InstallService.bat", "UninstallService.bat", "StartService.bat", "StopService.bat"})
    files.push_back({batch, std::string("@echo ") + batch});
  return files;
}

void Carry(os::FakeOs& fake, const std::vector<CabinetEntry>& files, const std::string& digests) {
  fake.resources.Add(kPayloadResource, test::WriteCabinet(files));
  fake.resources.Add(kDigestsResource, AsBytes(digests));
}

// The digests are taken from the very files that go into the cabinet, names included. A refusal in
// a test that uses this overload thus has a cause other than a wrong digest.
void Carry(os::FakeOs& fake, const std::vector<CabinetEntry>& files) {
  std::string digests;
  for (const CabinetEntry& file : files) digests += DigestLine(file);
  Carry(fake, files, digests);
}

// What is in the system's temporary folder, and the records.
std::vector<Ansi> InTemp(const os::FakeOs& fake) {
  std::vector<Ansi> out;
  // sizeof kTemp counts the terminating zero and so equals the length of the path with its
  // backslash, 16. The size check leaves out the entry of the temporary folder itself, which is
  // listed as a path ending in a backslash.
  for (const Ansi& entry : fake.files.List())
    if (entry.starts_with(Ansi(kTemp) + "\\") && entry.size() > sizeof kTemp) out.push_back(entry);
  return out;
}
// Reads the values named "1" to "20" in that order and skips the empty slots, so a test sees the
// records without knowing which slot was used.
std::vector<Ansi> Records(const os::FakeOs& fake) {
  std::vector<Ansi> out;
  for (int slot = 1; slot <= 20; ++slot)
    if (auto value = fake.registry.Value(kPayloadFolderKey, std::to_string(slot)))
      out.push_back(*value);
  return out;
}

// A new machine with an empty temporary folder and the translations, but no payload: a test adds
// that with Carry. Tests that loop make one for each case, so nothing left by one case can hide or
// cause a failure in the next.
struct Machine {
  Machine() {
    fake.files.AddDirectory(kTemp);
    test::AddTranslationResources(fake.resources);
  }
  os::FakeOs fake;
};

TEST(EmbeddedPayload, UnpacksIntoANewProtectedFolderRecordedWhileItExists) {
  Machine m;
  const auto files = PayloadFiles();
  Carry(m.fake, files);
  // Fixes the random part of the folder's name, so that the test can spell out the whole path.
  m.fake.cabinet.random_values = {"00112233445566ff"};
  {
    UnpackedPayload payload(m.fake.os, nullptr);
    const Ansi folder = Ansi(kTemp) + "\\VexoraSetup-00112233445566ff";
    EXPECT_EQ(payload.folder(), folder + "\\");
    for (const CabinetEntry& file : files)
      EXPECT_EQ(m.fake.files.Text(folder + "\\" + file.name), file.bytes) << file.name;
    EXPECT_EQ(m.fake.files.Security(folder), kProgramFolderRights);
    EXPECT_EQ(Records(m.fake), std::vector<Ansi>{folder});
  }
  // The payload's destructor has run at the end of the block above; it must take away both the
  // folder and its record.
  EXPECT_EQ(InTemp(m.fake), std::vector<Ansi>{});
  EXPECT_EQ(Records(m.fake), std::vector<Ansi>{});
}

TEST(EmbeddedPayload, NeverTakesOverAFolderAnotherMadeBeforehand) {
  // A user who may write to the temporary folder guessed the name: the folder, a file in it.
  Machine m;
  Carry(m.fake, PayloadFiles());
  const Ansi planted = Ansi(kTemp) + "\\VexoraSetup-0000000000000001";
  m.fake.files.AddFile(planted + "\\Vexora.exe", "planted");
  // The first value leads to the name that is already taken, so the constructor has to draw again
  // and use the second. Settling for the existing folder would leave its maker's file and rights
  // in place.
  m.fake.cabinet.random_values = {"0000000000000001", "0000000000000002"};
  UnpackedPayload payload(m.fake.os, nullptr);
  EXPECT_EQ(payload.folder(), Ansi(kTemp) + "\\VexoraSetup-0000000000000002\\");
  EXPECT_EQ(m.fake.files.Text(planted + "\\Vexora.exe"), "planted");
}

// Each case pairs a cabinet with a digest list that does not fit it, or spoils one of the two. The
// list is computed once from the good files and stays the same while the cabinet changes.
TEST(EmbeddedPayload, UsesNothingOfAPayloadThatIsNotWhatItsDigestsSay) {
  const auto good = PayloadFiles();
  std::string digests;
  for (const CabinetEntry& file : good) digests += DigestLine(file);
  auto with = [&](CabinetEntry extra) {
    auto files = good;
    // Used for an unlisted name and for LICENSE.HTM, which on Windows is the same file as
    // LICENSE.htm. The second copy has the right bytes, so its digest cannot be what gives it
    // away.
    files.push_back(extra);
    return files;
  };
  auto without_first = [&] { return std::vector<CabinetEntry>(good.begin() + 1, good.end()); };
  auto damaged = [&](size_t at, uint8_t value) {
    auto cabinet = test::WriteCabinet(good);
    cabinet.at(at) = value;
    return cabinet;
  };
  auto cut = [&](size_t size) {
    auto cabinet = test::WriteCabinet(good);
    cabinet.resize(size);
    return cabinet;
  };
  auto changed_byte = [&] {
    auto files = good;
    // One bit of VexoraAdmin.exe changes and its length does not, so it takes the digest to
    // notice.
    files[1].bytes[5000] ^= 1;
    return files;
  };
  const struct Case {
    const char* what;
    os::Bytes cabinet;
    std::string digests;
    const char* why;
  } cases[] = {
      {"a changed byte", test::WriteCabinet(changed_byte()), digests, "does not match its digest"},
      {"a file missing", test::WriteCabinet(without_first()), digests, "is missing"},
      {"a file not listed", test::WriteCabinet(with({"extra.dll", "x"})), digests,
       "not in its list"},
      {"a file twice", test::WriteCabinet(with({"LICENSE.HTM", "<html>licence</html>"})), digests,
       "not in its list"},
      {"no cabinet", AsBytes("MZ\x90"), digests, "cannot be read"},
      {"another signature", damaged(0, 'X'), digests, "cannot be read"},
      {"cut short", cut(test::WriteCabinet(good).size() - 100), digests, "cannot be read"},
      {"a file beyond the data", damaged(test::kCabinetFileEntries + 3, 0xFF), digests,
       "cannot be read"},
      {"continued in another cabinet", damaged(30, 2), digests, "cannot be read"},
      {"an unreadable digest list", test::WriteCabinet(good), "not a digest\n", "not readable"},
      {"an empty digest list", test::WriteCabinet(good), "", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine m;
    m.fake.resources.Add(kPayloadResource, c.cabinet);
    m.fake.resources.Add(kDigestsResource, AsBytes(c.digests));
    try {
      UnpackedPayload payload(m.fake.os, nullptr);
      ADD_FAILURE() << "unpacked into " << payload.folder();
    } catch (const Error& e) {
      EXPECT_NE(e.message().find(AsciiToUtf16(c.why)), Utf16::npos);
    }
    // When a constructor throws, the destructor of that object does not run. Whatever was made
    // before the refusal must therefore be gone through the constructor's own unwinding.
    EXPECT_EQ(InTemp(m.fake), std::vector<Ansi>{});
    EXPECT_EQ(Records(m.fake), std::vector<Ansi>{});
  }
}

TEST(EmbeddedPayload, RefusesANameThatLeavesItsFolderBeforeAnythingIsWritten) {
  // Besides parent folders and absolute paths, these are names Windows reads as something else:
  // "C:x" is relative to a drive's current folder, a colon after a name opens a stream, trailing
  // dots and blanks are dropped, and device names count in any case and with an extension, as in
  // "nul.txt".
  const char* const unsafe[] = {
      "..\\Vexora.exe", "../Vexora.exe", "C:\\x", "\\x", "/x",   "C:x",     ".",    "..",
      "sub\\x",         "x.exe:stream",  "x.",    "x ",  "CON",  "nul.txt", "Com1", "lpt9.log",
      "aux .txt",       "a\x01",         "a*",    "a?",  "a\"b", "a|b",
  };
  for (const char* name : unsafe) {
    // PrintToString escapes the control character in "a\x01", which would be invisible in a
    // failure message.
    SCOPED_TRACE(testing::PrintToString(std::string(name)));
    // After good files, so an unpacking that wrote as it went would have written those.
    auto files = PayloadFiles();
    files.push_back({name, "x"});
    Machine m;
    Carry(m.fake, files);
    try {
      UnpackedPayload payload(m.fake.os, nullptr);
      ADD_FAILURE() << "unpacked into " << payload.folder();
    } catch (const Error& e) {
      EXPECT_NE(e.message().find(u"outside its folder"), Utf16::npos);
    }
    EXPECT_EQ(InTemp(m.fake), std::vector<Ansi>{});
  }
  // Names that stay inside.
  auto files = PayloadFiles();
  // Near misses of the rules above: "console.txt" merely begins with a device name, "com10" has
  // one digit too many, and the dots in ".profile" and "a..b" neither end the name nor form a path
  // part of their own. A stricter check would refuse a payload that is in order.
  for (const char* name :
       {"console.txt", "com10", ".profile", "a..b", "Vexora Suite FAQ (1031).htm"})
    files.push_back({name, name});
  Machine m;
  Carry(m.fake, files);
  UnpackedPayload payload(m.fake.os, nullptr);
  EXPECT_EQ(m.fake.files.Text(payload.folder() + "a..b"), "a..b");
}

// In both cases the constructor throws, so no destructor of the payload will clean up later. If
// the call did not fail, the temporary object would remove its folder itself and the two checks
// after it would pass; EXPECT_THROW is what notices that.
TEST(EmbeddedPayload, AFolderThatCannotBeMadeOrWrittenLeavesNothing) {
  for (const char* call : {"CreateDirectory", "WriteFile"}) {
    SCOPED_TRACE(call);
    Machine m;
    Carry(m.fake, PayloadFiles());
    m.fake.faults.FailCall(call, os::kErrorDiskFull, call == std::string("WriteFile") ? 3 : 1);
    EXPECT_THROW(UnpackedPayload(m.fake.os, nullptr), Error);
    EXPECT_EQ(InTemp(m.fake), std::vector<Ansi>{});
    EXPECT_EQ(Records(m.fake), std::vector<Ansi>{});
  }
}

// The held file keeps the destructor from removing the folder. The record must then outlive the
// payload, as it is what RemoveLeftPayloadFolders goes by once the file is released.
TEST(EmbeddedPayload, AFolderThatCannotBeRemovedStaysRecordedForTheNextSetup) {
  Machine m;
  Carry(m.fake, PayloadFiles());
  Ansi folder;
  {
    UnpackedPayload payload(m.fake.os, nullptr);
    folder = payload.folder();
    // A browser reads the licence still.
    m.fake.files.Hold(folder + "LICENSE.htm", os::kErrorSharingViolation);
  }
  // folder() ends in a backslash and the record does not, so it is cut off before the two are
  // compared.
  folder.pop_back();
  EXPECT_EQ(Records(m.fake), std::vector<Ansi>{folder});
  m.fake.files.Release(folder + "\\LICENSE.htm");
  RemoveLeftPayloadFolders(m.fake.os, nullptr);
  EXPECT_EQ(InTemp(m.fake), std::vector<Ansi>{});
  EXPECT_EQ(Records(m.fake), std::vector<Ansi>{});
}

TEST(EmbeddedPayload, TheNextSetupRemovesOnlyFoldersOfItsOwnThatRecordsName) {
  Machine m;
  const Ansi left = Ansi(kTemp) + "\\VexoraSetup-0123456789abcdef";
  m.fake.files.AddFile(left + "\\Vexora.exe", "x");
  m.fake.files.AddFile("C:\\Data\\keep.txt", "x");
  m.fake.files.AddFile(Ansi(kTemp) + "\\VexoraSetup-12\\keep.txt", "x");
  // Of the four records only this one names a folder in the temporary folder with a full 16-digit
  // suffix. The second lies elsewhere, the third has a suffix of two digits, and the fourth starts
  // like a good one but its two ".." lead up to C:\Windows, so checking the beginning of the path
  // is not enough.
  m.fake.registry.SetValue(kPayloadFolderKey, "1", left);
  m.fake.registry.SetValue(kPayloadFolderKey, "2", "C:\\Data");
  m.fake.registry.SetValue(kPayloadFolderKey, "3", Ansi(kTemp) + "\\VexoraSetup-12");
  m.fake.registry.SetValue(kPayloadFolderKey, "4",
                           Ansi(kTemp) + "\\VexoraSetup-0123456789abcdef\\..\\..");
  RemoveLeftPayloadFolders(m.fake.os, nullptr);
  EXPECT_FALSE(m.fake.files.DirectoryExists(left));
  EXPECT_EQ(m.fake.files.Text("C:\\Data\\keep.txt"), "x");
  EXPECT_EQ(m.fake.files.Text(Ansi(kTemp) + "\\VexoraSetup-12\\keep.txt"), "x");
  // The records that were not followed are dropped as well, so they do not come up again at each
  // setup.
  EXPECT_EQ(Records(m.fake), std::vector<Ansi>{});
}

// The records are kept under a key only SYSTEM and Administrators hold; records under a key
// another user made are neither followed nor added to.
TEST(EmbeddedPayload, RecordsAreTrustedOnlyUnderAKeyOfTheSetupsOwn) {
  Machine m;
  Carry(m.fake, PayloadFiles());
  {
    UnpackedPayload payload(m.fake.os, nullptr);
    EXPECT_EQ(m.fake.registry.Security(kPayloadFolderKey), kSetupKeyRights);
  }
  const Ansi left = Ansi(kTemp) + "\\VexoraSetup-0123456789abcdef";
  m.fake.files.AddFile(left + "\\Vexora.exe", "x");
  // The record itself is well formed and its folder exists, so the owner set on the next line is
  // the one reason not to follow it.
  m.fake.registry.SetValue(kPayloadFolderKey, "1", left);
  m.fake.registry.SetOwner(kPayloadFolderKey, "S-1-5-21-1-2-3-1001");
  // The first pass tries to clean up, the second to unpack. Both must throw and leave things as
  // they are, which is why the same two checks serve for either.
  for (int unpack = 0; unpack < 2; ++unpack) {
    try {
      if (unpack)
        UnpackedPayload payload(m.fake.os, nullptr);
      else
        RemoveLeftPayloadFolders(m.fake.os, nullptr);
      ADD_FAILURE() << "acted on another user's key";
    } catch (const Error& e) {
      EXPECT_NE(e.message().find(
                    u"HKEY_LOCAL_MACHINE\\Software\\Vexora Suite setup payload is not owned"),
                std::u16string::npos);
    }
    // The folder and its file are still there, and no second folder has appeared beside them.
    EXPECT_EQ(InTemp(m.fake), (std::vector<Ansi>{left + "\\", left + "\\Vexora.exe"}));
    EXPECT_EQ(Records(m.fake), std::vector<Ansi>{left});
  }
}

TEST(EmbeddedPayload, TheProgramInstallsFromItAndNeverIntoIt) {
  // The working folder holds no payload: the caller's folder, where relative options point.
  Machine m;
  Carry(m.fake, PayloadFiles());
  m.fake.files.AddDirectory("C:\\Caller");
  m.fake.files.current_directory = "C:\\Caller";
  test::HeadlessApp app;
  // The relative folder "Vexora" must resolve against C:\Caller, not against the folder the
  // payload was unpacked into, which is gone when the run ends.
  EXPECT_EQ(RunSetup("VexoraSuiteSetup.exe -server Vexora -quiet -suppressDialogs", m.fake.os, app),
            0);
  EXPECT_EQ(m.fake.files.Text("C:\\Caller\\Vexora\\LICENSE.htm"), "<html>licence</html>");
  EXPECT_EQ(m.fake.files.Contents("C:\\Caller\\Vexora\\Vexora.exe")->size(), 70000u);
  EXPECT_EQ(InTemp(m.fake), std::vector<Ansi>{});
  EXPECT_EQ(Records(m.fake), std::vector<Ansi>{});

  // A destination in the payload's own folder (its name known beforehand): refused, nothing
  // installed, the folder removed all the same.
  Machine n;
  Carry(n.fake, PayloadFiles());
  // The name has to be known here so that the command line can point into the folder. The line
  // spells it in capitals, so the comparison that refuses it must ignore case. A program installed
  // there would be deleted together with the payload.
  n.fake.cabinet.random_values = {"aaaaaaaaaaaaaaaa"};
  const Ansi line = "VexoraSuiteSetup.exe -server " + Ansi(kTemp) +
                    "\\VEXORASETUP-AAAAAAAAAAAAAAAA\\Vexora -systemService -quiet -suppressDialogs";
  EXPECT_EQ(RunSetup(line, n.fake.os, app), 1603);
  EXPECT_EQ(InTemp(n.fake), std::vector<Ansi>{});
  // Although -systemService was given, no service key was written: the refusal comes before the
  // machine is changed.
  EXPECT_FALSE(n.fake.registry.Value(kServiceKeyPath, "ImagePath"));
  EXPECT_NE(n.fake.system.standard_error.find("lies in the folder the setup unpacked"),
            std::string::npos)
      << n.fake.system.standard_error;
}

TEST(EmbeddedPayload, AKilledRunsFolderIsRemovedByTheNextRun) {
  // Killed once the payload is unpacked (at the first call after the last file's write).
  size_t kill_at = 0;
  {
    // A first run, left to finish, serves to find the call at which the second is to be killed.
    // Both runs use the same command line on machines set up alike, so that the position in the
    // log means the same in each.
    Machine m;
    Carry(m.fake, PayloadFiles());
    test::HeadlessApp app;
    RunSetup("VexoraSuiteSetup.exe -server C:\\Apps\\Vexora -quiet -suppressDialogs", m.fake.os,
             app);
    const auto& targets = m.fake.faults.targets();
    // Later matches overwrite earlier ones, so the last write into the payload's folder counts,
    // and i + 1 is the position after it. As that is at least 1, the 0 set at the start still
    // means that no such write was found.
    for (size_t i = 0; i < targets.size(); ++i)
      if (targets[i].find("VexoraSetup-") != std::string::npos &&
          m.fake.faults.calls()[i] == "WriteFile")
        kill_at = i + 1;
  }
  ASSERT_GT(kill_at, 0u);
  Machine m;
  Carry(m.fake, PayloadFiles());
  m.fake.faults.KillAtLoggedCall(kill_at);
  test::HeadlessApp app;
  try {
    RunSetup("VexoraSuiteSetup.exe -server C:\\Apps\\Vexora -quiet -suppressDialogs", m.fake.os,
             app);
    ADD_FAILURE() << "not killed";
  } catch (const os::ProcessKilled&) {
  }
  // An assertion rather than an expectation, because the next line takes the first element. The
  // killed run had no chance to remove its folder, and the record is what leads the next run to
  // it.
  ASSERT_EQ(Records(m.fake).size(), 1u);
  const Ansi left = Records(m.fake)[0];
  EXPECT_TRUE(m.fake.files.Contents(left + "\\LICENSE.htm"));
  // Lifts the kill but keeps the files and the registry, so the next run starts on the machine as
  // the killed one left it.
  m.fake.faults.Clear();
  EXPECT_EQ(RunSetup("VexoraSuiteSetup.exe -server C:\\Apps\\Vexora -quiet -suppressDialogs",
                     m.fake.os, app),
            0);
  EXPECT_FALSE(m.fake.files.DirectoryExists(left));
  // Covers both folders: the one the killed run left and the one this run unpacked for itself.
  EXPECT_EQ(InTemp(m.fake), std::vector<Ansi>{});
  EXPECT_EQ(Records(m.fake), std::vector<Ansi>{});
  EXPECT_TRUE(m.fake.files.FileExists("C:\\Apps\\Vexora\\Vexora.exe"));
}

}  // namespace
}  // namespace vx::install::payload_test
