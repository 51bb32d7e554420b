// The setup file's portable part: SHA-256, the archive's packing and unpacking with its checks,
// and its reading of the command line it passes on.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "package/archive.h"
#include "package/setup_command_line.h"
#include "package/sha256.h"
#include "setup/command_line.h"
#include "unit/headless_app.h"
#include "wizard/main_form.h"

namespace vx::package {
namespace {

// Each text is hashed twice, in one call and through Update in pieces, and both ways must give the
// same digest.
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
      Sha256 hash;
      // The last piece may be shorter: 1000000 bytes by 7 make 142857 full pieces and one of a
      // single byte. The empty text gets no Update at all, so Finish alone must give its digest.
      for (size_t at = 0; at < c.text.size(); at += piece)
        hash.Update(c.text.data() + at, std::min(piece, c.text.size() - at));
      EXPECT_EQ(HexText(hash.Finish()), c.digest) << c.text.size() << " bytes by " << piece;
    }
  }
}

// Records what an unpacking writes, in order; fails the write of `fail_at` when given.
class RecordingTarget : public UnpackTarget {
 public:
  // The check comes before the push, so a file whose write fails is not among the written ones.
  bool WriteFile(const std::string& name, std::string_view bytes, std::string& why) override {
    if (name == fail_at) {
      why = "no room for " + name;
      return false;
    }
    written.push_back({name, std::string(bytes)});
    return true;
  }
  std::vector<PackFile> written;
  std::string fail_at;
};

// The order matters, as the damage test addresses the first three files by position. They cover
// all 256 byte values, text that compresses well, an empty file, a name with blanks and
// parentheses and a name in UTF-8.
std::vector<PackFile> SampleFiles() {
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  std::string large;
  // Only 97 different lines, repeated to 177930 bytes. With the 256 bytes before them Install.exe
  // has 178186, so the packing test wants an archive of less than 44546 bytes.
  for (int i = 0; i < 20000; ++i) large += "line " + std::to_string(i % 97) + "\r\n";
  return {{"Install.exe", every_byte + large},
          {"empty.txt", ""},
          {"Vexora Suite FAQ (1031).htm", "<html>\xC3\xBC</html>"},
          {"\xC3\xBC"
           "ber.txt",
           every_byte}};
}

TEST(SetupArchive, UnpacksWhatWasPackedInOrder) {
  const std::vector<PackFile> files = SampleFiles();
  RecordingTarget target;
  const UnpackResult result = Unpack(Pack(files), target);
  ASSERT_TRUE(result.ok()) << result.why;
  // PackFile's comparison takes in names and contents, and comparing the vectors takes in the
  // order and the number of files.
  EXPECT_EQ(target.written, files);
  // It is compressed.
  EXPECT_LT(Pack(files).size(), files[0].bytes.size() / 4);
}

#ifdef VX_PACKED_BY_TOOL
// The archive tools/pack_setup.py wrote at build time (the build's packer) from the folder
// VX_PACKED_FROM, with VX_PACKED_INSTALL_EXE as its Install.exe: this reader unpacks it into
// the same files.
std::string FileBytes(const std::string& path) {
  // Binary mode, as text mode on Windows would turn CR LF into LF and the comparison with the
  // archive's bytes would fail.
  std::ifstream in(path, std::ios::binary);
  // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
  // void. A file that does not open gives an empty text after the reported failure.
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SetupArchive, UnpacksWhatTheBuildsPackerWrote) {
  RecordingTarget target;
  const UnpackResult result = Unpack(FileBytes(VX_PACKED_BY_TOOL), target);
  ASSERT_TRUE(result.ok()) << result.why;
  ASSERT_GE(target.written.size(), 3u);
  // Install.exe comes first and is compared with a path of its own, which is why the loop over the
  // folder's files starts at 1.
  EXPECT_EQ(target.written[0], (PackFile{"Install.exe", FileBytes(VX_PACKED_INSTALL_EXE)}));
  for (size_t i = 1; i < target.written.size(); ++i) {
    const PackFile& file = target.written[i];
    EXPECT_EQ(file.bytes, FileBytes(std::string(VX_PACKED_FROM) + "/" + file.name)) << file.name;
  }
}
#endif

// The archive's parts, as the format lays them out (see package/archive.h).
constexpr size_t kHeaderSize = 12;
// Name length (2), name, unpacked size (8), stream length (8) and digest (32). "empty.txt" takes 2
// + 9 + 8 + 8 + 32 = 59 bytes. The name counts in UTF-8 bytes, not in characters.
size_t IndexEntrySize(const PackFile& file) {
  return 2 + file.name.size() + 8 + 8 + 32;
}

// How many files get written tells when the damage was noticed. Faults in the index or the total
// length stop the unpacking before the first write; faults in one file's stream or digest show
// only when its turn comes, after the files before it were written.
TEST(SetupArchive, RefusesADamagedArchiveAndWritesNothingOfTheDamagedFile) {
  const std::vector<PackFile> files = SampleFiles();
  const std::string good = Pack(files);
  size_t index_size = kHeaderSize;
  for (const PackFile& f : files) index_size += IndexEntrySize(f);
  // Where the third file's index entry and zlib stream begin.
  const size_t third_entry = kHeaderSize + IndexEntrySize(files[0]) + IndexEntrySize(files[1]);
  std::vector<Entry> entries;
  ASSERT_TRUE(ReadIndex(good, entries).ok());
  const size_t third_stream = static_cast<size_t>(entries[2].offset);

  const struct {
    const char* what;
    // Numbers are stored lowest byte first: adding one to a size's first byte makes 15 into 16,
    // while setting its fifth byte to 1 adds 4 GiB.
    std::function<void(std::string&)> damage;
    size_t files_written;  // the files before the damage
    const char* why;
  } cases[] = {
      {"a byte of the third file's stream changed",
       [&](std::string& a) { a[third_stream + 5] ^= 0x20; }, 2, "FAQ (1031).htm\" cannot be"},
      {"a byte of the third file's digest changed",
       [&](std::string& a) { a[third_entry + IndexEntrySize(files[2]) - 1] ^= 1; }, 2,
       "FAQ (1031).htm\" does not match its SHA-256"},
      {"the third file's size one more",
       [&](std::string& a) { ++a[third_entry + 2 + files[2].name.size()]; }, 2,
       "FAQ (1031).htm\" cannot be"},
      {"the second file's stream one byte longer, the third's one shorter",
       [&](std::string& a) {
         // One length grows as the other shrinks, so the total stays right and the check of the
         // whole length passes. The fault must then be found in the second file's own stream, with
         // only Install.exe written.
         ++a[kHeaderSize + IndexEntrySize(files[0]) + 2 + files[1].name.size() + 8];
         --a[third_entry + 2 + files[2].name.size() + 8];
       },
       1, "empty.txt\" cannot be"},
      {"the last byte cut off", [](std::string& a) { a.pop_back(); }, 0, "not as long"},
      {"a byte appended", [](std::string& a) { a += 'x'; }, 0, "not as long"},
      {"cut off inside the index", [&](std::string& a) { a.resize(kHeaderSize + 10); }, 0,
       "index is cut off"},
      {"nothing but the index", [&](std::string& a) { a.resize(index_size); }, 0,
       "larger than the setup file"},
      {"nothing but the header", [](std::string& a) { a.resize(kHeaderSize); }, 0,
       "index is cut off"},
      {"no archive at all", [](std::string& a) { a.clear(); }, 0, "holds no archive"},
      {"another format version", [](std::string& a) { a[4] = 2; }, 0, "unknown format"},
      {"a size beyond what the stream can hold",
       [&](std::string& a) { a[third_entry + 2 + files[2].name.size() + 4] = 1; }, 0,
       "larger than the setup file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so the damages do not add up.
    std::string archive = good;
    c.damage(archive);
    RecordingTarget target;
    const UnpackResult result = Unpack(archive, target);
    EXPECT_EQ(result.failure, UnpackResult::Failure::Damaged);
    EXPECT_NE(result.why.find(c.why), std::string::npos) << result.why;
    // A search by rfind from position 0 can match only at the very start, so this checks the
    // prefix.
    EXPECT_EQ(result.why.rfind("The setup file is damaged: ", 0), 0u) << result.why;
    // Fatal, as the loop below indexes the written files up to this count.
    ASSERT_EQ(target.written.size(), c.files_written);
    for (size_t i = 0; i < c.files_written; ++i) EXPECT_EQ(target.written[i], files[i]);
  }
}

TEST(SetupArchive, AFailedWriteEndsTheUnpackingWithTheTargetsReason) {
  RecordingTarget target;
  target.fail_at = "empty.txt";
  const UnpackResult result = Unpack(Pack(SampleFiles()), target);
  // Told apart from a damaged archive, and the target's reason comes back without the "damaged"
  // prefix.
  EXPECT_EQ(result.failure, UnpackResult::Failure::WriteFailed);
  EXPECT_EQ(result.why, "no room for empty.txt");
  // Only Install.exe, which precedes the failing file. The two files after it are not written
  // either.
  EXPECT_EQ(target.written.size(), 1u);
}

TEST(SetupArchive, RefusesANameOutsideItsFolderBeforeAnythingIsWritten) {
  // Paths and drives, NTFS stream names, endings in a dot or blank that Windows drops, device
  // names in any letter case and with an extension, control characters, and characters Windows
  // forbids in names.
  const char* const unsafe[] = {
      "..\\Install.exe",
      "../Install.exe",
      "C:\\x",
      "\\x",
      "/x",
      "C:x",
      "",
      ".",
      "..",
      "sub\\x",
      "sub/x",
      "x.exe:stream",
      "x.",
      "x ",
      "CON",
      "nul.txt",
      "Com1",
      "lpt9.log",
      "aux .txt",
      "a\x01",
      "a*",
      "a?",
      "a\"b",
      "a|b",
  };
  for (const char* name : unsafe) {
    SCOPED_TRACE(testing::PrintToString(std::string(name)));
    EXPECT_FALSE(IsSafeFileName(name));
    // After a good file, so a reader that wrote as it went would have written that one.
    RecordingTarget target;
    // Pack takes such a name as it is, so the refusal has to come from the reading side.
    const UnpackResult result = Unpack(Pack({{"Install.exe", "program"}, {name, "x"}}), target);
    EXPECT_EQ(result.failure, UnpackResult::Failure::Damaged);
    EXPECT_TRUE(target.written.empty());
  }
  // The same name twice, in another letter case: the second would replace the first.
  RecordingTarget target;
  // Windows file names ignore letter case, so comparing the names byte by byte would miss this
  // pair.
  const UnpackResult twice = Unpack(Pack({{"Vexora.exe", "a"}, {"VEXORA.EXE", "b"}}), target);
  EXPECT_EQ(twice.failure, UnpackResult::Failure::Damaged);
  EXPECT_NE(twice.why.find("twice"), std::string::npos) << twice.why;
  EXPECT_TRUE(target.written.empty());

  // Close to the refused names but allowed: "console.txt" merely begins with CON, "com10" is no
  // device, and dots may lead a name or stand inside it.
  for (const char* name : {"Install.exe", "Vexora Suite FAQ (1031).htm", "LICENSE.htm",
                           "console.txt", "com10", ".profile", "a..b", "\xC3\xBC.txt"})
    EXPECT_TRUE(IsSafeFileName(name)) << name;
}

TEST(SetupFileCommandLine, PassesOnWhatFollowsItsOwnName) {
  // A quote inside the name switches quoting on or off, so the blank in C:\x"y z".exe does not end
  // it. An unclosed quote runs to the end of the line and leaves no arguments.
  const struct {
    std::u16string_view line;
    // Blanks before the first argument are dropped, tabs and line ends included. From there on the
    // text is kept as it is, with its inner quotes, double blanks and trailing blank.
    std::u16string_view arguments;
  } cases[] = {
      {u"VexoraSuiteSetup.exe -suite -quiet", u"-suite -quiet"},
      {u"\"C:\\Down loads\\abc.exe\" -log \"C:\\a b\\x.log\"", u"-log \"C:\\a b\\x.log\""},
      {u"\"C:\\Down loads\\abc.exe\"-quiet", u""},  // the name runs on to a blank
      {u"  abc.exe\r\n-quiet", u"-quiet"},
      {u"abc.exe \t  -x  \"a \"\"b\" ", u"-x  \"a \"\"b\" "},
      {u"C:\\x\"y z\".exe -quiet", u"-quiet"},
      {u"abc.exe", u""},
      {u"\"abc.exe", u""},
      {u"abc.exe \"\"-quiet", u"\"\"-quiet"},
      {u"", u""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ArgumentsAfterProgramName(c.line), c.arguments)
        << std::string(c.line.begin(), c.line.end());
}

// The setup file stays quiet exactly where Install.exe, given the same command line, would run
// unattended (the quiet course with -suppressDialogs), and writes to the log Install.exe would.
TEST(SetupFileCommandLine, ReadsTheUnattendedRunAsInstallExeDoes) {
  // No expected results are listed: the real parser of Install.exe supplies them. Several lines
  // put -quiet or -suppressDialogs right after an option such as -password or -log, where both
  // readers must agree whether that word is a value or a switch.
  const char* const lines[] = {
      "-suite -quiet -suppressDialogs",
      "-SUITE -QUIET -SUPPRESSDIALOGS -LOG \"C:\\My Logs\\a.log\"",
      "-quiet",
      "-suppressDialogs",
      "-quiet -suppressDialogs -log a.log -log \"b c.log\"",
      "-password -quiet -suppressDialogs",
      "-quiet -password -suppressDialogs",
      "-passwordFile -quiet -suppressDialogs",
      "-quiet -passwordFile -suppressDialogs -log a.log",
      "-server -quiet -suppressDialogs",
      "-admin \"C:\\A B\" -quiet -suppressDialogs -log",
      "-log -quiet -suppressDialogs",
      "-? -quiet -suppressDialogs",
      "-quiet -suppressDialogs /help",
      "\"\" -quiet\t-suppressDialogs",
      "-quiet \"-suppressDialogs\"",
      "-quiet-suppressDialogs",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    // The program name is quoted and holds a blank, so a reader that ended it at the first blank
    // would take "b\Setup.exe" for an argument.
    const std::string command_line = std::string("\"C:\\a b\\Setup.exe\" ") + line;
    os::FakeOs fake;
    lang::TLanguageCatalogue languages{fake.os};
    // Declared before the form, so the catalogue is in place process-wide while TMain is built and
    // until it is destroyed.
    lang::ScopedTranslationManager process_wide{languages};
    test::HeadlessApp app;
    TMain main(fake.os, app);
    DeploymentOptions install_exe;
    // Install.exe's parser gets the line split into words, the setup file's reader the raw line,
    // so their splitting is compared as well.
    const Course course = ApplyCommandLine(SplitCommandLine(command_line), main, &install_exe);
    const UnattendedOptions mine = ReadUnattendedOptions(command_line);
    // Both conditions count: "-quiet" alone can give the quiet course but leaves the dialogs on,
    // so the run is not unattended.
    EXPECT_EQ(mine.unattended(), course == Course::Quiet && install_exe.suppress_dialogs);
    // Compared for attended runs too, so the log file must agree on each line.
    EXPECT_EQ(mine.log_file, install_exe.log_file);
  }
}

}  // namespace
}  // namespace vx::package
