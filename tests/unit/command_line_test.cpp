/*
 * Checks how the setup turns its command line into choices on the wizard's form. A raw line is
 * first split into arguments, and the arguments are then walked in order, ticking boxes, filling
 * edits and yielding a course: wizard, quiet run or usage. Options for deployment go to a separate
 * structure, and a password may come from a file instead of the line. The tests build the real
 * form on a fake machine and read the outcome back from its controls. A language catalogue has to
 * be installed before a form is made, because the form joins it.
 */
#include "setup/command_line.h"

#include <gtest/gtest.h>

#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "setup/password_file.h"
#include "unit/headless_app.h"
#include "wizard/main_form.h"

namespace vx {
namespace {

// The expected arguments leave out the program's own name, the first item of the line.
struct SplitCase {
  const char* line;
  std::vector<Ansi> args;
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, FollowsTheQuotingRules) {
  EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().args) << GetParam().line;
}

// Blanks, tabs and other control characters separate arguments alike, and blanks before the
// program's name do not shift the count. The skipped empty pair matters to options that take a
// value: from x -password "" -quiet only two arguments remain, so -quiet moves up and becomes the
// password.
INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    testing::Values(
        SplitCase{"Install.exe", {}}, SplitCase{"\"C:\\Program Files\\Install.exe\"", {}},
        SplitCase{"Install.exe -server \"C:\\Apps\\Vexora\" -quiet",
                  {"-server", "C:\\Apps\\Vexora", "-quiet"}},
        SplitCase{"x a\"b c\"d", {"ab cd"}},  // quotes dropped, argument goes on
        SplitCase{"x -password \"\" -quiet", {"-password", "-quiet"}},  // empty pair skipped
        SplitCase{"x \"\" \"\"", {}}, SplitCase{"x \"\"abc", {"abc"}},
        SplitCase{"x a\"\"b", {"ab"}},  // an empty pair inside an argument is just quotes
        SplitCase{"x \" \"", {" "}}, SplitCase{"x \"a b", {"a b"}},  // open quote to the end
        SplitCase{"x \"", {}},                                       // nothing follows
        SplitCase{"x\t-quiet\x01-admin\x1f y", {"-quiet", "-admin", "y"}},
        SplitCase{"x a \"\" b", {"a", "b"}}, SplitCase{"   x   a   ", {"a"}}));

// The eight boxes that any argument unticks, in a fixed order for compact expectations.
std::string Ticks(TMain& m) {
  std::string s;
  // The order here fixes the digit positions in all expected strings: "10001001" means the server,
  // the administration program and the administrator account. cbRun is left out because the
  // options do not untick it; the parameterized test checks it separately.
  for (ui::CheckBox* b : {m.cbInstallServer, m.cbLoadServer, m.cbCreateDesktopShortcutServer,
                          m.cbSystemService, m.cbInstallAdministration, m.cbLoadAdministration,
                          m.cbCreateDesktopShortcutAdministration, m.cbCreateAdmin})
    s += b->checked() ? '1' : '0';
  return s;
}

class CommandLine : public testing::Test {
 protected:
  // Each call builds a new form, so ticks and texts of an earlier line cannot leak into the next
  // one. The program name is put in front because the splitter drops the first item. References to
  // controls of the previous form are dead after the call.
  Course Apply(const char* line) {
    main_ = std::make_unique<TMain>(fake_.os, app_);
    return ApplyCommandLine(SplitCommandLine(std::string("Install.exe ") + line), *main_);
  }
  TMain& m() { return *main_; }

  // The order of these members matters: the machine, the catalogue and its installation must exist
  // before a form is made. Members are destroyed in reverse, so the form goes first and the
  // machine last.
  os::FakeOs fake_;
  // The process-wide language catalogue the form joins (the program entry installs one).
  lang::TLanguageCatalogue languages_{fake_.os};
  lang::ScopedTranslationManager process_wide_{languages_};
  test::HeadlessApp app_;
  std::unique_ptr<TMain> main_;
};

struct ApplyCase {
  const char* line;
  Course course;
  const char* ticks;  // server, load, desktop, service, admin, load, desktop, account
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from the fixture.
class CommandLineCases : public CommandLine, public testing::WithParamInterface<ApplyCase> {};

TEST_P(CommandLineCases, TicksWhatTheOptionsName) {
  EXPECT_EQ(Apply(GetParam().line), GetParam().course) << GetParam().line;
  EXPECT_EQ(Ticks(m()), GetParam().ticks) << GetParam().line;
  EXPECT_TRUE(m().cbRun->checked());
}

// With no argument the form keeps its designed ticks, "11101111"; one argument, even an unknown
// one, clears all eight first. Order counts: -systemService ticks loading and clears the desktop
// shortcut, so a later -serverOnDesktop ticks it again ("01110000"), while an earlier one is lost
// ("01010000"). An option that takes a value takes whatever follows, so "-server -quiet" stays in
// the wizard with "-quiet" as the folder. A request for help wins over -quiet, and a -server after
// it ticks nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineCases,
    testing::Values(
        ApplyCase{"", Course::Wizard, "11101111"}, ApplyCase{"-quiet", Course::Quiet, "00000000"},
        ApplyCase{"-unknown", Course::Wizard, "00000000"},
        ApplyCase{"-QuIeT", Course::Quiet, "00000000"},
        ApplyCase{"--quiet", Course::Wizard, "00000000"},
        ApplyCase{"-server -quiet", Course::Wizard, "10000000"},
        ApplyCase{"-quiet -?", Course::Usage, "00000000"},
        ApplyCase{"-quiet /HELP -server x", Course::Usage, "00000000"},
        ApplyCase{"-password \"\" -quiet", Course::Wizard, "00000001"},
        ApplyCase{"-systemService -serverOnDesktop", Course::Wizard, "01110000"},
        ApplyCase{"-serverOnDesktop -systemService", Course::Wizard, "01010000"},
        ApplyCase{"-serverAtBoot -adminAtBoot -adminOnDesktop", Course::Wizard, "01000110"},
        ApplyCase{"-admin D:\\A -server C:\\S -password p -quiet", Course::Quiet, "10001001"},
        // The options for deployment: -suite ticks both programs, the others tick nothing.
        ApplyCase{"-SUITE -quiet", Course::Quiet, "10001000"},
        ApplyCase{"-log x.log", Course::Wizard, "00000000"},
        ApplyCase{"-suppressdialogs -quiet", Course::Quiet, "00000000"},
        ApplyCase{"-log -quiet", Course::Wizard, "00000000"}));

TEST_F(CommandLine, SuiteKeepsTheFoldersTheFormProposesOrTheOptionsSet) {
  Apply("-suite -quiet");
  EXPECT_EQ(m().LocationServer->text(), u"C:\\Program Files\\Vexora");
  EXPECT_EQ(m().LocationAdministration->text(), u"C:\\Program Files\\Vexora Administration");
  EXPECT_TRUE(m().Next->enabled());

  // The folder option before -suite is not overwritten by the proposed folder, and the one after
  // it still takes effect.
  Apply("-server C:\\S -suite -admin D:\\A");
  EXPECT_EQ(m().LocationServer->text(), u"C:\\S");
  EXPECT_EQ(m().LocationAdministration->text(), u"D:\\A");
  EXPECT_EQ(Ticks(m()), "10001000");
}

TEST(DeploymentOptions, TakeTheLastLogAndAreLeftOutOfTheSetupChoices) {
  struct Case {
    const char* line;
    // No value means that -log was not given, while an empty text means it was given without a
    // file name.
    std::optional<Ansi> log_file;
    bool suppress_dialogs;
    // Rows that leave this out expect false. Only a real -passive sets it, and that sets
    // suppress_dialogs as well.
    bool passive = false;
  } cases[] = {
      {"-quiet", std::nullopt, false},
      {"-LOG \"C:\\My Logs\\a.log\" -suppressDialogs", "C:\\My Logs\\a.log", true},
      {"-log a.log -log b.log", "b.log", false},
      {"-log", "", false},                          // at the end: the empty text
      {"-server -log b.log", std::nullopt, false},  // "-log" is the server folder here
      {"-password -suppressDialogs -quiet", std::nullopt, false},  // the password
      {"-PASSIVE", std::nullopt, true, true},  // the quiet run with dialogs suppressed
      {"-password -passive", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    os::FakeOs fake;
    lang::TLanguageCatalogue languages{fake.os};
    // Installed before the form below is made and, being a local declared earlier, removed only
    // after the form is gone.
    lang::ScopedTranslationManager process_wide{languages};
    test::HeadlessApp app;
    TMain main(fake.os, app);
    DeploymentOptions options;
    ApplyCommandLine(SplitCommandLine(std::string("Install.exe ") + c.line), main, &options);
    EXPECT_EQ(options.log_file, c.log_file) << c.line;
    EXPECT_EQ(options.suppress_dialogs, c.suppress_dialogs) << c.line;
    EXPECT_EQ(options.passive, c.passive) << c.line;
  }
}

// Two blanks between items become one, and items with blanks keep their quotes. The password's
// value becomes *** whatever the case of the option, which itself is shown as typed; a -password
// at the end has no value to hide.
TEST(CommandLineForLog, ShowsTheItemsWithThePasswordHidden) {
  EXPECT_EQ(CommandLineForLog("\"C:\\Setup Files\\Install.exe\"  -server \"C:\\A B\" -PASSWORD "
                              "\"x y\" -quiet -password"),
            "\"C:\\Setup Files\\Install.exe\" -server \"C:\\A B\" -PASSWORD *** -quiet -password");
}

TEST_F(CommandLine, ValuesGoIntoTheEdits) {
  Apply("-server -quiet");
  EXPECT_EQ(m().LocationServer->text(), u"-quiet");
  EXPECT_FALSE(m().quiet_install());

  Apply("-admin \"D:\\First\" -admin \"D:\\Second Try\"");
  EXPECT_EQ(m().LocationAdministration->text(), u"D:\\Second Try");
  EXPECT_EQ(m().LocationServer->text(), u"C:\\Program Files\\Vexora");  // default kept

  // The splitter drops the empty pair, so the option takes "-quiet" as its value and puts it into
  // both password edits.
  Apply("-password \"\" -quiet");
  EXPECT_EQ(m().AdminPassword1->text(), u"-quiet");
  EXPECT_EQ(m().AdminPassword2->text(), u"-quiet");

  Apply("-server");  // a value-taking option at the end gets the empty text
  EXPECT_TRUE(m().cbInstallServer->checked());
  EXPECT_EQ(m().LocationServer->text(), u"");
  EXPECT_FALSE(m().Next->enabled());

  Apply("-server \"C:\\Caf\xe9\"");  // ANSI values are converted to the edits' UTF-16
  EXPECT_EQ(m().LocationServer->text(), u"C:\\Caf\u00e9");
}

TEST_F(CommandLine, AnyArgumentDisablesTheUntickedGroups) {
  Apply("-unknown");
  // The list type is spelled out because the pointers are of different control types, from which
  // no common element type could be deduced.
  for (ui::Control* c : std::initializer_list<ui::Control*>{
           m().LocationServer, m().LocationBrowseServer, m().cbLoadServer,
           m().cbCreateDesktopShortcutServer, m().cbSystemService, m().LocationAdministration,
           m().LocationBrowseAdministration, m().cbLoadAdministration,
           m().cbCreateDesktopShortcutAdministration, m().AdminPassword1, m().AdminPassword2})
    EXPECT_FALSE(c->enabled()) << c->name();
  // A disabled edit is also greyed; the next test expects White for an enabled one.
  EXPECT_EQ(m().LocationServer->color(), ui::Color::BtnFace);
  EXPECT_EQ(m().AdminPassword2->color(), ui::Color::BtnFace);
  EXPECT_FALSE(m().InstallStep3->tab_visible());
  EXPECT_TRUE(m().Next->enabled());  // nothing to install, nothing to validate
}

TEST_F(CommandLine, ServerWithServiceAndDesktopShortcut) {
  Apply("-server \"C:\\Apps\\Vexora\" -systemService -serverOnDesktop");
  EXPECT_EQ(Ticks(m()), "11110000");
  EXPECT_EQ(m().LocationServer->text(), u"C:\\Apps\\Vexora");
  EXPECT_TRUE(m().LocationServer->enabled());
  EXPECT_EQ(m().LocationServer->color(), ui::Color::White);
  EXPECT_TRUE(m().LocationBrowseServer->enabled());
  EXPECT_TRUE(m().cbSystemService->enabled());
  EXPECT_FALSE(m().cbLoadServer->enabled());                   // held by the service
  EXPECT_FALSE(m().cbCreateDesktopShortcutServer->enabled());  // ticked again, still disabled
  EXPECT_TRUE(m().InstallStep3->tab_visible());
  EXPECT_FALSE(m().LocationAdministration->enabled());
  EXPECT_FALSE(m().cbLoadAdministration->enabled());
  EXPECT_TRUE(m().Next->enabled());
}

TEST_F(CommandLine, PasswordEnablesNextAndBackAfterABadFolder) {
  // A folder without a drive keeps Next disabled. The same folder followed by -password leaves
  // Next enabled, since the later option has the last word on the button.
  Apply("-server Vexora");
  EXPECT_FALSE(m().Next->enabled());
  Apply("-server Vexora -password secret");
  EXPECT_TRUE(m().Next->enabled());
  EXPECT_TRUE(m().Back->enabled());
  EXPECT_TRUE(m().AdminPassword1->enabled());
}

// The first line of the file, in the file's own encoding; nothing but the line end is dropped.
TEST(PasswordFile, HoldsThePasswordInItsFirstLine) {
  struct Case {
    const char* name;
    // Some literals are split after the UTF-8 mark because a hex escape swallows every hex digit
    // that follows: in \xBFCaf the letters C, a and f would belong to the escape.
    std::string bytes;
    // No value means the file is refused, which differs from an empty password, a valid result for
    // an empty file or first line.
    std::optional<Utf16> password;
  } cases[] = {
      {"CR LF", "secret\r\nsecond line\r\n", u"secret"},
      {"LF", "secret\nsecond", u"secret"},
      {"CR", "secret\rsecond", u"secret"},
      {"no line end", "secret", u"secret"},
      {"blanks and tabs are the password's", " se cret\t\r\n", u" se cret\t"},
      {"an empty first line", "\r\nsecret", u""},
      {"an empty file", "", u""},
      {"ANSI (code page 1252)", "Caf\xe9", u"Caf\u00e9"},
      {"UTF-8 with its mark",
       "\xEF\xBB\xBF"
       "Caf\xC3\xA9 \xF0\x9F\x94\x91\r\n",
       u"Caf\u00e9 \U0001F511"},
      {"the mark alone", "\xEF\xBB\xBF", u""},
      {"UTF-8 without its mark is ANSI", "Caf\xC3\xA9", u"Caf\u00c3\u00a9"},
      {"invalid UTF-8 after the mark",
       "\xEF\xBB\xBF"
       "Caf\xE9",
       std::nullopt},
      {"an overlong form",
       "\xEF\xBB\xBF"
       "\xC0\xAF",
       std::nullopt},
      {"a sequence cut short by the line end",
       "\xEF\xBB\xBF"
       "a\xE2\x82\r\n",
       std::nullopt},
      {"UTF-16", "\xFF\xFEs\0e\0", std::nullopt},
      {"UTF-16, big-endian", "\xFE\xFF\0s\0e", std::nullopt},
  };
  os::FakeOs fake;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Utf16 why;
    EXPECT_EQ(PasswordInFile(os::Bytes(c.bytes.begin(), c.bytes.end()), fake.locale, why),
              c.password);
    // The reason is filled exactly when there is no password, so a caller can tell a refusal from
    // an empty password.
    EXPECT_EQ(why.empty(), c.password.has_value());
  }
}

// -passwordFile applies the file's password exactly as -password applies its value: the same
// boxes, edits and handlers, in the order of the options.
TEST_F(CommandLine, PasswordFileActsAsThePasswordOptionWithTheFilesPassword) {
  fake_.files.AddFile("C:\\Setup\\pw.txt", "from file\r\n");
  const struct {
    const char* by_file;
    const char* by_option;
  } pairs[] = {
      {"-server Vexora -passwordFile pw.txt", "-server Vexora -password \"from file\""},
      {"-passwordFile C:\\Setup\\pw.txt -quiet", "-password \"from file\" -quiet"},
      {"-password x -passwordFile pw.txt", "-password \"from file\""},
      {"-passwordFile pw.txt -password x", "-password x"},
      {"-passwordFile -quiet", "-password \"\""},  // a file named "-quiet", which is missing
      {"-passwordFile", "-password"},
  };
  // Puts all that the option may touch into one text: the ticks, both edits, then a word for each
  // flag that is set. It looks the form up when called, so it sees the one made by the latest
  // Apply.
  auto state = [this] {
    return Ticks(m()) + " " + Utf16ToUtf8(m().AdminPassword1->text()) + "|" +
           Utf16ToUtf8(m().AdminPassword2->text()) + (m().Next->enabled() ? " next" : "") +
           (m().Back->enabled() ? " back" : "") + (m().AdminPassword1->enabled() ? " edit" : "") +
           (m().quiet_install() ? " quiet" : "");
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.by_file);
    // The plain option runs first and sets the expectation, saved as text because the next Apply
    // replaces the form. For the missing file the pair expects the same state as an empty
    // password.
    const Course course = Apply(pair.by_option);
    const std::string expected = state();
    EXPECT_EQ(Apply(pair.by_file), course);
    EXPECT_EQ(state(), expected);
  }
}

// The file is read once, where the walk first meets it, also when the setup walks the line
// again (-suite over an earlier installation); its bytes stay as they were. A file that cannot
// be read is kept as the setup's error, the first one only.
TEST_F(CommandLine, PasswordFileIsReadOnceAndItsErrorKept) {
  fake_.files.AddFile("C:\\Setup\\pw.txt", "secret");
  // The same structure goes into both walks below, which is what lets the second walk do without
  // reading the file again.
  DeploymentOptions options;
  main_ = std::make_unique<TMain>(fake_.os, app_);
  // The file is named twice and the line is walked twice, so the password is applied four times
  // from a single read.
  const std::vector<Ansi> args =
      SplitCommandLine("Install.exe -passwordFile pw.txt -suite -passwordFile pw.txt");
  ApplyCommandLine(args, m(), &options);
  install::SetupChoices earlier;
  earlier.install_server = true;
  earlier.server_folder = u"D:\\Vexora";
  ApplyCommandLine(args, m(), &options, &earlier);
  size_t reads = 0;
  // calls() and targets() are read as parallel lists: the same index gives the operation and the
  // file it was for.
  for (size_t i = 0; i < fake_.faults.calls().size(); ++i)
    if (fake_.faults.calls()[i] == "ReadFile" &&
        fake_.faults.targets()[i].find("pw.txt") != std::string::npos)
      ++reads;
  EXPECT_EQ(reads, 1u);
  EXPECT_EQ(m().AdminPassword2->text(), u"secret");
  EXPECT_EQ(fake_.files.Text("C:\\Setup\\pw.txt"), "secret");
  EXPECT_FALSE(options.password_file_error);

  fake_.files.Hold("C:\\Setup\\held.txt", os::kErrorSharingViolation);
  fake_.files.AddFile("C:\\Setup\\held.txt", "x");
  DeploymentOptions failed;
  // Both files fail, one held by another process and one missing; the message kept must be the
  // first one's.
  ApplyCommandLine(SplitCommandLine("Install.exe -passwordFile held.txt -passwordFile none.txt"),
                   m(), &failed);
  EXPECT_EQ(failed.password_file_error,
            Utf16(u"Cannot read the password file \"held.txt\". The process cannot access the "
                  u"file because it is being used by another process."));
  // The form is still the one that held "secret" above, so a failed read empties the edit instead
  // of leaving the old password, and the account stays ticked.
  EXPECT_EQ(m().AdminPassword1->text(), u"");
  EXPECT_TRUE(m().cbCreateAdmin->checked());
}

}  // namespace
}  // namespace vx
