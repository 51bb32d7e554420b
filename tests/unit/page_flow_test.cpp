// The wizard's page flow, the folder browsers, the licence link and Finish, over the headless
// form and the fake machine.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "install/installation_log.h"
#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "unit/headless_app.h"
#include "unit/translation_data.h"
#include "unit/wizard_machine.h"
#include "wizard/main_form.h"

namespace vx {
namespace {

using os::FakeFolderBrowser;
using os::FakeShellItem;

// Where the server's program lies with the default folder. Whether this file exists decides
// between a fresh installation and an update in the tests below.
constexpr char kServerProgram[] = "C:\\Program Files\\Vexora\\Vexora.exe";

// Runs the wizard page by page over one fake machine. Show builds a new form each time, but the
// machine and the records of dialogs, launches and terminations live on for the whole test, so
// tests with several cases clear the records they count.
class PageFlow : public test::WizardMachine {
 protected:
  PageFlow() {
    for (const char* folder : {"C:\\Setup", "D:\\", "C:\\Users\\user\\Desktop",
                               "C:\\Users\\user\\Start Menu\\Programs\\Startup"})
      fake_.files.AddDirectory(folder);
  }
  // The wizard as the user first sees it, after `command_line` set its controls.
  TMain& Show(const std::function<void(TMain&)>& command_line = nullptr) {
    // The assignment destroys the form of an earlier Show, so a TMain& kept from before must not
    // be used after this.
    main_ = std::make_unique<TMain>(fake_.os, app_);
    if (command_line) command_line(*main_);
    // Has to come after the command line's changes: showing the form derives the button states of
    // the first page afresh, whatever the changed controls did to them.
    main_->NotifyShown();
    return *main_;
  }
  // 0 is the information page, 1 the components page and 2 the security page. The progress panel
  // has no index here: during and after a run the last page stays active.
  int Page() const { return main_->PageControl->active_page_index(); }
  std::vector<Utf16> Messages() const {
    std::vector<Utf16> texts;
    for (const auto& d : app_.dialogs) texts.push_back(d.plan.message);
    return texts;
  }
  // Tells that a run has started, not that it succeeded: the panel also stays visible when the run
  // ends in an error.
  bool Installed() const { return main_->InstallStep4->visible(); }
};

TEST_F(PageFlow, NextLeadsThroughThePagesAndBackReturns) {
  struct Case {
    const char* name;
    // Without the server there is no security page, so the components page is the last one and
    // Next on it starts the run.
    bool server, admin;
    std::vector<int> pages_by_next;  // the page after each Next until the run starts
  };
  const Case cases[] = {
      {"both", true, true, {1, 2}},
      {"server only", true, false, {1, 2}},
      {"administration only", false, true, {1}},
      {"neither", false, false, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The machine is shared, so from the second case on an earlier run has already taken place on
    // it. The order of the pages must not depend on that.
    TMain& m = Show();
    m.cbInstallServer->SetChecked(c.server);
    m.cbInstallAdministration->SetChecked(c.admin);
    EXPECT_FALSE(m.Back->enabled());
    for (int page : c.pages_by_next) {
      m.Next->Click();
      EXPECT_EQ(Page(), page);
      EXPECT_TRUE(m.Back->enabled());
      EXPECT_FALSE(Installed());
    }
    // Back walks down to the first page and Next up again.
    for (int page = Page() - 1; page >= 0; --page) {
      m.Back->Click();
      EXPECT_EQ(Page(), page);
      EXPECT_EQ(m.Back->enabled(), page > 0);
    }
    // Back has led to page 0, so the same number of clicks reaches the last page again without
    // starting the run.
    for (size_t i = 0; i < c.pages_by_next.size(); ++i) m.Next->Click();
    EXPECT_FALSE(Installed());
    m.Next->Click();  // on the last page: the run
    EXPECT_TRUE(Installed());
    EXPECT_EQ(Page(), c.pages_by_next.back());  // the run keeps the page beneath its panel
    EXPECT_FALSE(m.PageControl->visible());
    EXPECT_FALSE(m.BottomPanel->visible());
    EXPECT_EQ(m.ProgressBar->position(), 100);
    EXPECT_TRUE(m.Finish->visible());
    EXPECT_TRUE(m.Finish->focused());
    EXPECT_TRUE(m.cbRun->visible());
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(fake_.files.DirectoryExists("C:\\Users\\user\\Start Menu\\Programs\\Vexora Suite"));
  }
}

TEST_F(PageFlow, TabGuardFollowsNextAndSaysWhyByPage) {
  struct Case {
    const char* name;
    int page;
    std::function<void(TMain&)> spoil;  // leaves Next disabled on that page, or nothing
    bool allowed;
    std::vector<Utf16> messages;
  };
  const Case cases[] = {
      {"information page", 0, nullptr, true, {}},
      {"information page, Next disabled",
       0,
       [](TMain& m) { m.Next->SetEnabled(false); },
       false,
       {}},
      {"components page", 1, nullptr, true, {}},
      {"components page, relative folder",
       1,
       [](TMain& m) { m.LocationServer->SetText(u"Vexora"); },
       false,
       {u"You must specify a correct path."}},
      {"components page, bad administration folder",
       1,
       [](TMain& m) { m.LocationAdministration->SetText(u"C:Admin"); },
       false,
       {u"You must specify a correct path."}},
      {"security page", 2, nullptr, true, {}},
      {"security page, differing passwords",
       2,
       [](TMain& m) { m.AdminPassword1->SetText(u"secret"); },
       false,
       {u"Passwords not identical."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMain& m = Show();
    for (int i = 0; i < c.page; ++i) m.Next->Click();
    ASSERT_EQ(Page(), c.page);
    if (c.spoil) c.spoil(m);
    // The app outlives a case, so older messages must go before the tab is tried.
    app_.dialogs.clear();
    // The target has to differ from the current page. From pages 1 and 2 it is page 0, which shows
    // that a tab leading backwards is refused too while Next is disabled.
    const int other = c.page == 0 ? 2 : 0;
    // Acts like the user's click on a tab, which the form can refuse; the result tells whether the
    // page changed.
    EXPECT_EQ(m.PageControl->UserSelectPage(other), c.allowed);
    EXPECT_EQ(Page(), c.allowed ? other : c.page);
    EXPECT_EQ(Messages(), c.messages);
    for (const auto& d : app_.dialogs) {
      EXPECT_EQ(d.plan.icon, DialogIcon::Error);
      ASSERT_EQ(d.plan.buttons.size(), 1u);
      EXPECT_EQ(d.plan.buttons[0].result, mrOk);
    }
    // Only differing passwords hold Back as well.
    EXPECT_EQ(m.Back->enabled(), Page() > 0 && (c.allowed || c.page != 2));
    EXPECT_FALSE(Installed());
  }
}

TEST_F(PageFlow, AFolderThatFailsTheRuleNeverReachesTheRunByAnyRoute) {
  const std::vector<Utf16> said{u"You must specify a correct path."};
  struct Case {
    const char* name;
    std::function<void(TMain&)> route;
    std::vector<Utf16> messages;
  };
  const Case cases[] = {
      {"tab from the information page to the security page",
       [](TMain& m) { m.PageControl->UserSelectPage(2); }, said},
      {"Next, then the tab of the security page",
       [](TMain& m) {
         m.Next->Click();
         m.PageControl->UserSelectPage(2);
       },
       said},
      {"Next twice",
       [](TMain& m) {
         m.Next->Click();
         m.Next->Click();  // disabled: nothing to say
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As "-server Vexora" leaves it: the command line applies no rule of its own.
    TMain& m = Show([](TMain& f) { f.LocationServer->SetText(u"Vexora"); });
    EXPECT_TRUE(m.Next->enabled());  // the information page has nothing to check
    app_.dialogs.clear();
    c.route(m);
    // Even the jump from page 0 to page 2 ends here: the form stops at the page where the folder
    // can be corrected.
    EXPECT_EQ(Page(), 1);
    EXPECT_FALSE(m.Next->enabled());
    EXPECT_TRUE(m.Back->enabled());
    EXPECT_FALSE(m.Next->focused());
    EXPECT_EQ(Messages(), c.messages);
    m.Next->Click();  // disabled: nothing happens
    EXPECT_EQ(Page(), 1);
    EXPECT_FALSE(Installed());
    // A relative folder would be resolved against the working folder C:\Setup, so a run that got
    // through would have created this one.
    EXPECT_FALSE(fake_.files.DirectoryExists("C:\\Setup\\Vexora"));
  }
}

TEST_F(PageFlow, NextOnTheLastPageChecksTheFoldersOnceMore) {
  TMain& m = Show();
  m.Next->Click();
  m.Next->Click();
  ASSERT_EQ(Page(), 2);
  // A folder spoiled behind the rules' back (no change handler ran for it).
  m.LocationServer->on_change = nullptr;
  m.LocationServer->SetText(u"relative");
  // Next is still enabled because no handler saw the new text. The click therefore gets through,
  // and the check before the run is what stops it and leads back to the components page.
  m.Next->Click();
  EXPECT_FALSE(Installed());
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(Messages(), std::vector<Utf16>{u"You must specify a correct path."});
}

TEST_F(PageFlow, SecurityPageOffersAnAccountUnlessTheServerIsInstalledAlready) {
  struct Case {
    const char* name;
    // An existing program file alone does not make an update: the server must also be ticked for
    // the account to be left out.
    bool server_installed;
    bool server_ticked;
    bool account;
  };
  const Case cases[] = {
      {"fresh installation", false, true, true},
      {"update", true, true, false},
      {"server not chosen", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.server_installed)
      fake_.files.AddFile(kServerProgram, "old server");
    else
      fake_.files.DeleteFile(kServerProgram);
    TMain& m = Show();
    // Set to the opposite of what is expected, so that the test passes only if entering the page
    // sets the box.
    m.cbCreateAdmin->SetChecked(!c.account);  // the page decides afresh
    m.cbInstallServer->SetChecked(c.server_ticked);
    // The decision is made on entering the page, so both boxes must be set before this.
    m.PageControl->SetActivePageIndex(2);
    EXPECT_EQ(m.cbCreateAdmin->checked(), c.account);
    EXPECT_EQ(m.AdminPassword1->enabled(), c.account);
    EXPECT_EQ(m.AdminPassword2->enabled(), c.account);
    EXPECT_EQ(m.AdminPassword1->color(), c.account ? ui::Color::White : ui::Color::BtnFace);
    // The focus goes to the first control that can be used: the password when an account is
    // offered, else the box, since disabled fields cannot take it.
    EXPECT_TRUE(c.account ? m.AdminPassword1->focused() : m.cbCreateAdmin->focused());
  }
}

TEST_F(PageFlow, UpdateShowsTheSecurityPageWithoutAnAccountByNext) {
  fake_.files.AddFile(kServerProgram, "old server");
  TMain& m = Show();
  m.Next->Click();
  EXPECT_TRUE(m.cbInstallServer->focused());
  // Reaches the page by Next instead of setting the index, to show that both ways make the same
  // decision.
  m.Next->Click();
  EXPECT_EQ(Page(), 2);
  EXPECT_FALSE(m.cbCreateAdmin->checked());
  EXPECT_FALSE(m.AdminPassword1->enabled());
  EXPECT_TRUE(m.cbCreateAdmin->focused());
  EXPECT_TRUE(m.Next->enabled());
  EXPECT_TRUE(m.Back->enabled());
}

TEST_F(PageFlow, BrowseButtonsFillTheFolderWithTheProgramsSubfolder) {
  struct Case {
    const char* name;
    bool server;
    FakeShellItem chosen;
    Utf16 folder;
  };
  const Case cases[] = {
      {"server", true, {"D:\\Apps", u"Apps", 3}, u"D:\\Apps\\Vexora"},
      {"server at a drive root", true, {"D:\\", u"D:", 3}, u"D:\\Vexora"},
      {"administration", false, {"D:\\Apps", u"Apps", 3}, u"D:\\Apps\\Vexora Administration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMain& m = Show();
    m.Next->Click();
    ui::CheckBox& box = c.server ? *m.cbInstallServer : *m.cbInstallAdministration;
    ui::Edit& edit = c.server ? *m.LocationServer : *m.LocationAdministration;
    // Unticked so that choosing a folder has to tick it again. Unticking the server also disables
    // its browse button, which is why the buttons are enabled by hand before the click.
    box.SetChecked(false);
    // Requests of earlier cases are still recorded; without this, requests[0] would be the first
    // case's.
    fake_.folder_browser.requests.clear();
    fake_.folder_browser.user = {FakeFolderBrowser::Choose(c.chosen)};
    (c.server ? m.LocationBrowseServer : m.LocationBrowseAdministration)->SetEnabled(true);
    (c.server ? m.LocationBrowseServer : m.LocationBrowseAdministration)->Click();
    ASSERT_EQ(fake_.folder_browser.requests.size(), 1u);
    EXPECT_EQ(fake_.folder_browser.requests[0].title,
              c.server ? u"Select where to install Vexora.\r\n\r\nThe subdirectory \"Vexora\" will "
                         u"be created automatically."
                       : u"Select where to install Vexora Administration.\r\n\r\nThe subdirectory "
                         u"\"Vexora Administration\" will be created automatically.");
    // A backslash is added only where it is missing: "D:\Apps" becomes "D:\Apps\Vexora", while the
    // drive root "D:\" becomes "D:\Vexora" and not "D:\\Vexora".
    EXPECT_EQ(edit.text(), c.folder);
    EXPECT_TRUE(box.checked());
    EXPECT_TRUE(edit.enabled());  // ticking ran the install box's handler
    EXPECT_TRUE(m.Next->focused());
  }
}

TEST_F(PageFlow, CancelledBrowserChangesNothing) {
  TMain& m = Show();
  m.Next->Click();
  m.LocationServer->SetText(u"relative");
  m.LocationAdministration->SetText(u"relative");  // Next disabled: the focus stays
  // With the box unticked and the folder invalid, a cancelled browser that still ticked the box or
  // filled in the folder would be noticed.
  m.cbInstallServer->SetChecked(false);
  m.cbInstallServer->SetFocus();
  fake_.folder_browser.user = {FakeFolderBrowser::Cancel()};
  m.LocationBrowseServer->SetEnabled(true);
  m.LocationBrowseServer->Click();
  EXPECT_EQ(m.LocationServer->text(), u"relative");
  EXPECT_FALSE(m.cbInstallServer->checked());
  EXPECT_TRUE(m.cbInstallServer->focused());
  // Proves that the browser did open, so that nothing changed because of the cancelling and not
  // because the click was ignored.
  EXPECT_EQ(fake_.folder_browser.requests.size(), 1u);
}

TEST_F(PageFlow, LicenseOpensTheFileNextToTheSetupProgram) {
  fake_.system.module_path = "D:\\Media\\Setup\\Install.exe";
  TMain& m = Show();
  m.License->Click();
  ASSERT_EQ(fake_.launcher.launches.size(), 1u);
  const auto& l = fake_.launcher.launches[0];
  EXPECT_EQ(l.verb, "open");
  EXPECT_EQ(l.file, "LICENSE.htm");
  EXPECT_EQ(l.parameters, "");
  EXPECT_EQ(l.directory, "D:\\Media\\Setup\\");  // not the working folder C:\Setup
  EXPECT_EQ(l.show_command, os::kSwShowNormal);

  // A trail byte 0x5C in the program's name is no folder separator (code page 932).
  fake_.locale.ansi_code_page = 932;
  fake_.system.module_path = "D:\\Media\\\x83\x5C.exe";
  m.License->Click();
  // A search byte by byte would take the second byte of the name for the last separator and return
  // "D:\Media\" followed by half a character and a backslash.
  EXPECT_EQ(fake_.launcher.launches.at(1).directory, "D:\\Media\\");

  m.License->MouseEnter();
  EXPECT_TRUE(m.License->font().underline);
  EXPECT_EQ(m.License->font().color, ui::Color::ActiveCaption);
  m.License->MouseLeave();
  EXPECT_FALSE(m.License->font().underline);
}

// Adds a complete installation with a click on Finish, and turns what the fakes recorded into
// plain values that can be compared. Tests that install several times must reset the launches and
// terminations in between.
class Finish : public PageFlow {
 protected:
  // Installs by Next with `setup` applied on the components page, then presses Finish.
  void InstallAndFinish(const std::function<void(TMain&)>& setup) {
    TMain& m = Show();
    m.Next->Click();
    // The function given may press Next itself to fill in the security page; the loop below goes
    // on from the page it leaves. It must leave Next enabled, because a disabled button ignores
    // the click and the loop would never end.
    setup(m);
    while (!Installed()) m.Next->Click();
    ASSERT_TRUE(m.Finish->visible());
    // Nothing starts while the wizard is still to be seen.
    fake_.launcher.on_launch = [&m](const os::FakeLauncher::Launch&) { EXPECT_FALSE(m.visible()); };
    m.Finish->Click();
    EXPECT_FALSE(m.visible());
    // Counts since the last reset, so a caller that installs again has to set it back to 0 first.
    EXPECT_EQ(app_.terminations, 1);
  }
  std::vector<std::string> Launches() const {
    std::vector<std::string> out;
    for (const auto& l : fake_.launcher.launches)
      out.push_back(l.verb + " " + l.file + " in " + l.directory + " [" + l.parameters + "] " +
                    std::to_string(l.show_command));
    return out;
  }
  // One entry for each start, holding its arguments. A service that does not exist counts as never
  // started.
  std::vector<std::vector<Ansi>> ServiceStarts() {
    std::vector<std::vector<Ansi>> out;
    if (os::FakeService* s = fake_.services.Find("VexoraSvc"))
      for (const auto& start : s->starts) out.push_back(start.args);
    return out;
  }
};

TEST_F(Finish, StartsWhatWasInstalledWhenTheUserWantsIt) {
  struct Case {
    const char* name;
    std::function<void(TMain&)> setup;
    std::vector<std::string> launches;
    // Starts through the service manager. A server installed as a service is counted here and must
    // not appear among the launches as well.
    size_t service_starts;
  };
  const std::string server = "open Vexora.exe in C:\\Program Files\\Vexora\\ [] 1";
  const std::string admin =
      "open VexoraAdmin.exe in C:\\Program Files\\Vexora Administration\\ [] 1";
  const Case cases[] = {
      {"both", [](TMain&) {}, {server, admin}, 0},
      {"service and administration",
       [](TMain& m) { m.cbSystemService->SetChecked(true); },
       {admin},
       1},
      {"administration only", [](TMain& m) { m.cbInstallServer->SetChecked(false); }, {admin}, 0},
      {"server only, folder without a final backslash",
       [](TMain& m) {
         m.cbInstallAdministration->SetChecked(false);
         m.LocationServer->SetText(u"D:\\Srv");
       },
       {"open Vexora.exe in D:\\Srv\\ [] 1"},
       0},
      {"run unticked",
       [](TMain& m) {
         m.cbSystemService->SetChecked(true);
         m.cbRun->SetChecked(false);
       },
       {},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.launcher.launches.clear();
    // A service installed by an earlier case stays on the machine with its recorded starts. In the
    // first case there is none yet, hence the null check.
    if (os::FakeService* s = fake_.services.Find("VexoraSvc")) s->starts.clear();
    InstallAndFinish([&](TMain& m) {
      c.setup(m);
      // Without the server this click already starts the run and the page stays 1, so the
      // passwords below are skipped.
      m.Next->Click();  // to the security page when it is shown
      if (Page() == 2) {
        m.AdminPassword1->SetText(u"pw");
        m.AdminPassword2->SetText(u"pw");
      }
    });
    EXPECT_EQ(Launches(), c.launches);
    EXPECT_EQ(ServiceStarts().size(), c.service_starts);
    if (c.service_starts) {
      EXPECT_TRUE(ServiceStarts()[0].empty());
      EXPECT_EQ(fake_.services.Find("VexoraSvc")->status.current_state, os::kServiceRunning);
    }
    EXPECT_TRUE(app_.error_boxes.empty());
    app_.terminations = 0;
  }
}

TEST_F(Finish, AServiceThatCannotBeOpenedStillLetsTheAdministrationStartAndTheSetupEnd) {
  InstallAndFinish([this](TMain& m) {
    m.cbSystemService->SetChecked(true);
    m.Next->Click();
    m.AdminPassword1->SetText(u"pw");
    m.AdminPassword2->SetText(u"pw");
    // The service went away between the run and Finish.
    fake_.faults.FailAlways("OpenServiceA", os::kErrorAccessDenied);
  });
  // The failed service start ends in an error box but holds up neither the administration's launch
  // nor the end of the setup, which InstallAndFinish has checked.
  EXPECT_EQ(Launches(),
            std::vector<std::string>{
                "open VexoraAdmin.exe in C:\\Program Files\\Vexora Administration\\ [] 1"});
  EXPECT_EQ(app_.error_boxes, std::vector<Utf16>{u"Can not access service: VexoraSvc"});
}

TEST_F(Finish, WithoutAServiceManagerNothingIsStartedForTheServer) {
  for (bool library_missing : {false, true}) {
    SCOPED_TRACE(library_missing ? "no service library" : "no rights on the manager");
    fake_.launcher.launches.clear();
    app_.terminations = 0;
    // Exactly one of the two obstacles holds in each pass. They must be set before
    // InstallAndFinish, because the form looks for the service manager while it is being built.
    fake_.services.library_missing = library_missing;
    fake_.services.manager_denied = !library_missing;
    InstallAndFinish([](TMain& m) {
      m.cbSystemService->SetChecked(true);  // as "-systemService" ticks the hidden box
      m.Next->Click();
    });
    // The ticked box still rules out a plain launch: the server is neither started as a service
    // nor run as a program, and no error box says so.
    EXPECT_EQ(Launches(),
              std::vector<std::string>{
                  "open VexoraAdmin.exe in C:\\Program Files\\Vexora Administration\\ [] 1"});
    EXPECT_TRUE(app_.error_boxes.empty());
  }
}

// The log's lines after the time, each line's fields joined by " | ".
std::vector<std::string> LogLines(const os::FakeOs& fake, const Ansi& path,
                                  std::string_view action) {
  std::vector<std::string> out;
  const std::string text = fake.files.Text(path).value_or("");
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find("\r\n", begin);
    // A last line without CR LF still counts; begin then lies past the end of the text and the
    // loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    begin = end + 2;
    const size_t tab = line.find('\t');
    // A line without a tab has no time field to cut off and is passed over.
    if (tab == std::string::npos) continue;
    line = line.substr(tab + 1);
    // Searching backwards from position 0 can match only at the start, so an action named later in
    // the line does not count.
    if (line.rfind(action, 0) != 0) continue;
    // The replacement holds no tab itself, so each pass leaves one fewer and the loop ends.
    for (size_t t; (t = line.find('\t')) != std::string::npos;) line.replace(t, 1, " | ");
    out.push_back(line);
  }
  return out;
}

// Whatever call of the chain fails (Explorer restarting, no desktop window, any error), Finish
// starts neither program by another way: nothing runs with the setup's own rights, and the log
// names the call.
TEST_F(Finish, WhatTheDesktopsShellCannotStartIsNotStartedAndTheLogSaysWhy) {
  const std::string server = "Start as signed-in user | C:\\Program Files\\Vexora\\Vexora.exe | ";
  const std::string admin =
      "Start as signed-in user | C:\\Program Files\\Vexora Administration\\VexoraAdmin.exe | ";
  // Filled at run time from the fake's own list of calls, so a call added to kShellChain is tested
  // as well.
  std::vector<std::pair<std::string, std::string>> cases;  // the failing call, or none
  cases.push_back({"", "ok"});
  cases.push_back({"no desktop shell",
                   "not started: FindWindowSW found no desktop window (it is not started with "
                   "the setup's rights)"});
  for (std::string_view call : os::FakeLauncher::kShellChain)
    cases.push_back(
        {std::string(call), "not started: " + std::string(call) +
                                " failed, error 0x80070005 (it is not started with the setup's "
                                "rights)"});
  for (const auto& [call, outcome] : cases) {
    SCOPED_TRACE(call);
    fake_.launcher.launches.clear();
    // FailAlways outlasts a case, so without this the previous call would go on failing and be the
    // one named in the log.
    fake_.faults.Clear();
    app_.terminations = 0;
    const Ansi log_file = "C:\\Logs\\" + std::to_string(&call - &cases[0].first) + ".log";
    fake_.files.AddDirectory("C:\\Logs");
    // Each case logs under a name of its own, so LogLines finds just this case's two starts.
    install::InstallationLog log(fake_.os, log_file);
    InstallAndFinish([&](TMain& m) {
      m.SetUnattended({&log, false});
      // "no desktop shell" is a state of the fake and not a call, so it sets this flag and is kept
      // away from FailAlways below.
      fake_.launcher.desktop_shell = call != "no desktop shell";
      if (!call.empty() && fake_.launcher.desktop_shell)
        fake_.faults.FailAlways(call, os::kErrorAccessDenied);
      m.Next->Click();
      m.AdminPassword1->SetText(u"pw");
      m.AdminPassword2->SetText(u"pw");
    });
    // Both programs start through the same chain, so either both run or neither does. The log has
    // a line for each in both outcomes, the server first.
    EXPECT_EQ(Launches().size(), outcome == "ok" ? 2u : 0u);
    EXPECT_EQ(LogLines(fake_, log_file, "Start as"),
              (std::vector<std::string>{server + outcome, admin + outcome}));
    EXPECT_TRUE(app_.error_boxes.empty());  // no new window text
  }
}

TEST_F(PageFlow, TheLicenceIsNotOpenedWithTheSetupsRightsEither) {
  fake_.system.module_path = "D:\\Media\\Install.exe";
  TMain& m = Show();
  install::InstallationLog log(fake_.os, "C:\\setup.log");
  m.SetUnattended({&log, false});
  // Fails one call only, unlike FailAlways, so the second click below succeeds without the fault
  // being cleared.
  fake_.faults.FailCall("QueryActiveShellView", 0x80004005u);  // Explorer restarting
  m.License->Click();
  EXPECT_TRUE(fake_.launcher.launches.empty());
  // The log gives the full path, although the launch itself gets the file name and the folder
  // separately.
  EXPECT_EQ(LogLines(fake_, "C:\\setup.log", "Start as"),
            std::vector<std::string>{
                "Start as signed-in user | D:\\Media\\LICENSE.htm | not started: "
                "QueryActiveShellView failed, error 0x80004005 (it is not started with the "
                "setup's rights)"});
  m.License->Click();  // Explorer is back
  ASSERT_EQ(fake_.launcher.launches.size(), 1u);
  // The line of the failed attempt is still in the log, so the new one is the last.
  EXPECT_EQ(LogLines(fake_, "C:\\setup.log", "Start as").back(),
            "Start as signed-in user | D:\\Media\\LICENSE.htm | ok");
  EXPECT_TRUE(app_.dialogs.empty());
  EXPECT_TRUE(app_.error_boxes.empty());
}

TEST_F(PageFlow, AnErrorInTheRunLeavesTheProgressPanelWithoutFinish) {
  TMain& m = Show();
  m.Next->Click();
  // Makes the components page the last one, so that the next click starts the run.
  m.cbInstallServer->SetChecked(false);
  // The Internet shortcut cannot be written.
  fake_.faults.FailAlways("WritePrivateProfileString", os::kErrorAccessDenied);
  EXPECT_THROW(m.Next->Click(), Error);  // for the window's error box
  // The wizard stays on the progress panel, with the pages hidden and no Finish, so a half-done
  // installation cannot be started from here.
  EXPECT_TRUE(m.InstallStep4->visible());
  EXPECT_FALSE(m.PageControl->visible());
  EXPECT_FALSE(m.Finish->visible());
  EXPECT_FALSE(m.cbRun->visible());
}

}  // namespace
}  // namespace vx
