// The fault matrix: a full installation with every option, on a new machine and over an earlier
// installation (both programs, the server running as the service, the administration program
// running, the users' own lines in the configuration files, a read-only licence and a password
// file with rights and an owner of its own), with each OS call of the run made to
// fail in turn, each copy and file write also cut short half way (part of the data written, then
// a full disk), and the process killed at each call in turn.
//
// Whatever fails, the run completes or ends the way the table in docs/faults.md says, and the
// machine (every file with its bytes and attributes, every registry key and value, the service's
// configuration and state) is then exactly as before the run, or exactly as a run without faults
// leaves it. A killed run leaves that to the next process, which finishes it first: the machine
// is then as before, or, where the run was killed while it completed its changes, as a completed
// run leaves it.
//
// The test holds what it sees against that table, row by row, so the table cannot go stale.
// VX_PRINT_FAULT_TABLE=1 prints the rows as the test sees them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "install/installation.h"
#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "unit/fault_table.h"
#include "unit/headless_app.h"
#include "install/transaction.h"
#include "unit/installation_machine.h"
#include "unit/machine_snapshot.h"
#include "unit/translation_data.h"
#include "winsys/shortcut_link.h"
#include "winsys/svc_manager.h"

namespace vx::install {
namespace {

constexpr char kSetup[] = "C:\\Setup\\";
using test::kAdmin;
using test::kServer;
constexpr char kUsers[] = "C:\\Users\\user\\";
using test::kGroup;
using test::kPayload;

// What the users' programs and administrators keep in the configuration files: lines the run
// does not own around the lines it does, and a language the run will change.
const std::map<Ansi, Ansi> kForeignFiles = {
    {Ansi(kServer) + "Settings.ini",
     "[INI-Version]\r\n1\r\nmine=1\r\n[Vexora Administration Location]\r\n"
     "\"C:\\Apps\\Admin\\VexoraAdmin.exe\"\r\n[Vexora GUI Language]\r\n1031\r\nlast=2\r\n"},
    {Ansi(kServer) + "accounts\\Admin.uac",
     "Username=Admin\r\nPassword=old\r\nRealname=x\r\n[Admin]\r\nforeign=1\r\n"},
    {Ansi(kAdmin) + "Preferences.ini", "[Language]\r\n1031\r\nfont=big\r\n"},
    {Ansi(kGroup) + "Vexora Suite Online.url",
     "[InternetShortcut]\r\nURL=http://old.example/\r\nIconIndex=3\r\n[Other]\r\nx=1\r\n"},
};

constexpr char kNarrowed[] = "O:SYD:PAI(A;;FA;;;SY)(A;;FA;;;BA)";

SetupChoices EveryOption() {
  SetupChoices c;
  c.install_server = true;
  c.server_folder = u"C:\\Apps\\Vexora";
  c.load_server = true;
  c.server_desktop_shortcut = true;
  c.system_service = true;
  c.install_admin = true;
  c.admin_folder = u"C:\\Apps\\Admin";
  c.load_admin = true;
  c.admin_desktop_shortcut = true;
  c.create_admin = true;
  c.admin_password = u"pw";
  return c;
}

class ChoicesView : public InstallationView {
 public:
  SetupChoices Choices() const override { return EveryOption(); }
  void BeginProgress() override {}
  void StepProgress(int) override {}
  void CompleteProgress(const Utf16&) override {}
};

bool StartsWithNoCase(const Ansi& text, const Ansi& prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// A path as the table names it: S\, A\, G\ for the installation's folders, payload\ for the
// setup's working folder, %USER%\ for the user's profile, vx*.tmp for a temporary file.
Ansi TargetClass(const Ansi& target) {
  Ansi out = target;
  for (const auto& [prefix, name] : std::vector<std::pair<Ansi, Ansi>>{{kServer, "S\\"},
                                                                       {kAdmin, "A\\"},
                                                                       {kGroup, "G\\"},
                                                                       {kSetup, "payload\\"},
                                                                       {kUsers, "%USER%\\"}})
    if (SameTextAscii(out + "\\", prefix)) {  // the folder itself
      out = name.substr(0, name.size() - 1);
      break;
    } else if (StartsWithNoCase(out, prefix)) {
      out = name + out.substr(prefix.size());
      break;
    }
  const size_t slash = out.rfind('\\');
  const Ansi name = out.substr(slash + 1);
  if (name.size() > 6 && name.rfind("vx", 0) == 0 && name.ends_with(".tmp"))
    out = out.substr(0, slash + 1) + "vx*.tmp";
  return out;
}

// '*' stands for any text.
bool Matches(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '*')
    return Matches(pattern.substr(1), text) || (!text.empty() && Matches(pattern, text.substr(1)));
  return !text.empty() && pattern[0] == text[0] && Matches(pattern.substr(1), text.substr(1));
}

struct Observed {
  std::string outcome;  // as the table's Outcome column words it
  std::string exit_code;
};

struct Row {
  std::string call, target, how, machine, outcome, exit_code;
  int line = 0;
  bool used = false;
};

std::string Trim(std::string text) {
  const char* blanks = " \t`";
  text.erase(0, text.find_first_not_of(blanks));
  text.erase(text.find_last_not_of(blanks) + 1);
  return text;
}

// The rows of the table in docs/faults.md: the lines that begin with "| `".
std::vector<Row> TableRows() {
  std::vector<Row> rows;
  std::istringstream in{std::string(test::FaultTable())};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream cells_in(line.substr(1));
    for (std::string cell; std::getline(cells_in, cell, '|');) cells.push_back(Trim(cell));
    if (cells.size() < 7) {
      ADD_FAILURE() << "faults.md line " << number << " has too few columns";
      continue;
    }
    rows.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], number});
  }
  return rows;
}

// A machine without the suite, or (`earlier`) with an earlier installation of everything, the
// users' own lines in its configuration files, the server running as the service and the
// administration program running.
class Machine {
 public:
  explicit Machine(bool earlier) {
    // What every Windows has: the Run key with a value of another program's, the keys of the
    // services and of the installed programs.
    fake_.registry.SetValue(kRunKeyPath, "Other", "\"C:\\Other\\other.exe\"");
    for (const char* key : {"SYSTEM\\CurrentControlSet\\Services",
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
      std::unique_ptr<os::RegistryKey> opened;
      fake_.registry.CreateKey(key, os::kKeyRead, opened);
    }
    if (earlier) {
      Run();
      for (const auto& [path, text] : kForeignFiles) fake_.files.AddFile(path, text);
      // What administrators set on files: a licence made read-only, the password file narrowed
      // to SYSTEM and Administrators with an owner of its own.
      fake_.files.SetAttributes(Ansi(kServer) + "LICENSE.htm", os::kAttributeReadOnly);
      fake_.files.SetSecurity(Ansi(kServer) + "accounts\\Admin.uac", kNarrowed);
      fake_.services.Find(kServiceName)->status.current_state = os::kServiceRunning;
      fake_.processes.Start(Ansi(kServer) + "Vexora.exe");
      fake_.processes.Start(Ansi(kAdmin) + "VexoraAdmin.exe");
      m_.app.dialogs.clear();
    }
    fake_.faults.Clear();
  }

  // Runs the installation once more; the outcome as the table words it. A kill leaves the
  // outcome "killed".
  Observed Run() {
    ChoicesView view;
    try {
      RunInstallation(m_.Context(), view);
    } catch (const Error& e) {
      return {"error box \"" + Utf16ToUtf8(e.message()) + "\"", "1"};
    } catch (const os::ProcessExit& e) {
      return {"ended", std::to_string(e.exit_code)};
    } catch (const os::ProcessKilled&) {
      return {"killed", ""};
    }
    std::string outcome = "completes";
    for (const auto& d : m_.app.dialogs)
      outcome += d.plan.icon == DialogIcon::Warning
                     ? ", after the running-program question"
                     : ", after the error dialog \"" + Utf16ToUtf8(d.plan.message) + "\"";
    return {outcome, "0"};
  }

  // The next process of the setup starts on the machine: it finishes what a run left undone.
  // The process before has ended, and its handles with it.
  void NextProcess() {
    fake_.faults.Clear();
    m_.services.reset();
    fake_.services.CloseAllHandles();
    test::HeadlessApp app;
    ui::Form owner{"Main"};
    TShortcutLink& link = owner.Make<TShortcutLink>("ShortcutLink", &owner, fake_.os);
    TbtSvcMan services(fake_.os);
    FinishUnfinishedRun({fake_.os, app, m_.languages, link, &services, {}});
  }

  os::FakeOs& fake() { return m_.fake; }

 private:
  test::InstallationMachine m_;
  os::FakeOs& fake_ = m_.fake;
};

// A path as the table and the messages show it.
std::string Shown(const std::string& text) {
  std::string out = text;
  for (const auto& [prefix, name] :
       std::vector<std::pair<Ansi, Ansi>>{{kServer, "S\\"}, {kAdmin, "A\\"}, {kGroup, "G\\"}})
    for (size_t at; (at = out.find(prefix)) != std::string::npos;)
      out.replace(at, prefix.size(), name);
  return out;
}

// Fails each call of one run in turn (and cuts each write and copy short), on a new machine or
// over an earlier installation; checks what is left and notes the table's rows it used.
void Sweep(bool earlier, std::vector<Row>& rows, std::set<std::string>& printed) {
  const std::string machine = earlier ? "update" : "new";
  SCOPED_TRACE(machine);
  // The run without faults: how many calls it makes, and what it leaves.
  Machine clean(earlier);
  const test::MachineSnapshot before = test::Snapshot(clean.fake());
  const size_t start = clean.fake().faults.calls().size();
  ASSERT_EQ(clean.Run().outcome.rfind("completes", 0), 0u);
  const std::vector<std::string> calls(clean.fake().faults.calls().begin() + start,
                                       clean.fake().faults.calls().end());
  ASSERT_GT(calls.size(), 50u);
  const test::MachineSnapshot after = test::Snapshot(clean.fake());
  for (const auto& [path, text] : kForeignFiles) {
    auto was = before.find("file " + path);
    ASSERT_TRUE(was == before.end() || was->second != after.at("file " + path))
        << path << ": the run would change nothing there";
  }
  const bool print = std::getenv("VX_PRINT_FAULT_TABLE") != nullptr;

  for (size_t i = 0; i < calls.size(); ++i) {
    for (const bool cut_short : {false, true}) {
      const std::string& operation = calls[i];
      if (cut_short && operation != "WriteFile" && operation != "CopyFile") continue;
      Machine m(earlier);
      os::FaultPlan& faults = m.fake().faults;
      if (cut_short)
        faults.CutShortLoggedCall(i);
      else
        faults.FailLoggedCall(i, os::kErrorAccessDenied);
      Observed seen = m.Run();
      seen.outcome = Shown(seen.outcome);
      ASSERT_GT(faults.calls().size(), i) << "the run took another way";
      ASSERT_EQ(faults.calls().at(i), operation) << "the run took another way";
      const std::string target = TargetClass(faults.targets().at(i));
      const std::string how = cut_short ? "cut short" : "fails";
      const std::string where = "call " + std::to_string(i) + ": " + operation + " " + target +
                                " " + how + " -> " + seen.outcome + " (" + seen.exit_code + ")";
      SCOPED_TRACE(where);

      // The table's word for it.
      Row* row = nullptr;
      for (Row& r : rows)
        if (Matches(r.call, operation) && Matches(r.target, target) &&
            (r.how == "either" || r.how == how) &&
            (r.machine == "either" || r.machine == machine)) {
          row = &r;
          break;
        }
      if (print && printed.insert(operation + " " + target + " " + how + " " + machine).second)
        std::cout << "| `" << operation << "` | `" << target << "` | " << how << " | " << machine
                  << " | " << seen.outcome << " | " << seen.exit_code << " |  |\n";
      if (!row) {
        ADD_FAILURE() << "no row of faults.md covers it";
      } else {
        row->used = true;
        EXPECT_TRUE(Matches(row->outcome, seen.outcome))
            << "faults.md line " << row->line << " says " << row->outcome;
        EXPECT_TRUE(Matches(row->exit_code, seen.exit_code))
            << "faults.md line " << row->line << " says " << row->exit_code;
      }

      // A run that failed left the machine as it was; one that completed, as a run without
      // faults does, once the next process has finished what was left for it.
      // A run that failed left the machine exactly as it was. One that completed went past what
      // failed as the table says (so it may differ from a run without faults there), and the
      // next process finds nothing of the run's own left: no journal, nothing set aside.
      const bool completed = seen.exit_code == "0";
      if (!completed) {
        ASSERT_EQ(test::Difference(before, test::Snapshot(m.fake())), "");
      }
      m.NextProcess();
      const test::MachineSnapshot now = test::Snapshot(m.fake());
      if (completed) {
        for (const auto& [what, value] : now)
          ASSERT_TRUE(what.find(".vx") == std::string::npos &&
                      what.find("setup journal") == std::string::npos)
              << what << " was left";
        for (const auto& [path, text] : kForeignFiles) {
          const std::string key = "file " + path;
          ASSERT_TRUE(now.count(key) && (now.at(key) == after.at(key) ||
                                         (before.count(key) && now.at(key) == before.at(key))))
              << path << " holds neither its old nor its new text";
        }
      } else {
        ASSERT_EQ(test::Difference(before, now), "");
      }
    }
  }
}

// The process is killed at each call of the run in turn; the next process finishes what the run
// left: the machine is as before, or, once the run was completing its changes, as after a run.
void KillSweep(bool earlier) {
  SCOPED_TRACE(earlier ? "update" : "new");
  Machine clean(earlier);
  const test::MachineSnapshot before = test::Snapshot(clean.fake());
  const size_t start = clean.fake().faults.calls().size();
  ASSERT_EQ(clean.Run().outcome.rfind("completes", 0), 0u);
  const size_t calls = clean.fake().faults.calls().size() - start;
  const test::MachineSnapshot after = test::Snapshot(clean.fake());

  std::optional<size_t> first_completed;
  for (size_t i = 0; i < calls; ++i) {
    Machine m(earlier);
    m.fake().faults.KillAtLoggedCall(i);
    const Observed seen = m.Run();
    SCOPED_TRACE("killed at call " + std::to_string(i) + ": " + m.fake().faults.calls().at(i) +
                 " " + m.fake().faults.targets().at(i));
    // Killed at the last call (the lock's release), the run has done everything.
    ASSERT_TRUE(seen.outcome == "killed" || i + 1 == calls) << seen.outcome;
    m.NextProcess();
    const test::MachineSnapshot now = test::Snapshot(m.fake());
    if (test::Difference(after, now).empty()) {
      if (!first_completed) first_completed = i;
      continue;
    }
    ASSERT_EQ(test::Difference(before, now), "");
    ASSERT_FALSE(first_completed) << "undone after a kill later than one that was completed";
  }
  // The changes are completed only by a run that got as far as completing them.
  ASSERT_TRUE(first_completed);
  EXPECT_GT(*first_completed, calls / 2);
}

TEST(FaultMatrix, EveryFailingCallEndsAsTheTableSays) {
  std::vector<Row> rows = TableRows();
  ASSERT_FALSE(rows.empty()) << "no table in docs/faults.md";
  std::set<std::string> printed;
  Sweep(false, rows, printed);
  Sweep(true, rows, printed);
  for (const Row& r : rows)
    EXPECT_TRUE(r.used) << "faults.md line " << r.line << " (" << r.call << " " << r.target
                        << ") matches no failure of the run: the table is stale";
}

TEST(FaultMatrix, AKilledRunIsFinishedByTheNextProcess) {
  KillSweep(false);
  KillSweep(true);
}

}  // namespace
}  // namespace vx::install
