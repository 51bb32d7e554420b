// The fault matrix: a full installation with every option over an earlier one, with each OS
// call of the run made to fail in turn, and each copy and file write also cut short half way
// (part of the data written, then a full disk). Whatever fails, the run completes or ends the
// way the table in docs/faults.md says; the users' configuration files are never lost or
// changed but for the lines the run sets, no temporary file stays behind, and neither the
// payload nor an installed file is ever left damaged.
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
#include "unit/installation_machine.h"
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

// A machine without the suite, or (`earlier`) with an earlier installation of everything and
// the users' own lines in its configuration files.
class Machine {
 public:
  explicit Machine(bool earlier) {
    if (earlier) {
      Run();
      for (const auto& [path, text] : kForeignFiles) fake_.files.AddFile(path, text);
    }
    fake_.faults.Clear();
  }

  // Runs the installation once more; the outcome as the table words it.
  Observed Run() {
    ChoicesView view;
    try {
      RunInstallation(m_.Context(), view);
    } catch (const Error& e) {
      return {"error box \"" + Utf16ToUtf8(e.message()) + "\"", "1"};
    } catch (const os::ProcessExit& e) {
      return {"ended", std::to_string(e.exit_code)};
    }
    std::string outcome = "completes";
    for (const auto& d : m_.app.dialogs)
      outcome += d.plan.icon == DialogIcon::Warning
                     ? ", after the running-program question"
                     : ", after the error dialog \"" + Utf16ToUtf8(d.plan.message) + "\"";
    return {outcome, "0"};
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
  const size_t before = clean.fake().faults.calls().size();
  ASSERT_EQ(clean.Run().outcome, "completes");
  const size_t calls = clean.fake().faults.calls().size() - before;
  ASSERT_GT(calls, 50u);
  std::map<Ansi, std::optional<Ansi>> old, updated;
  for (const auto& [path, text] : kForeignFiles) {
    if (earlier) old[path] = text;
    updated[path] = clean.fake().files.Text(path);
    ASSERT_TRUE(updated[path].has_value()) << path;
    ASSERT_NE(updated[path], old[path]) << path << ": the run would change nothing there";
  }
  const bool print = std::getenv("VX_PRINT_FAULT_TABLE") != nullptr;

  for (size_t i = 0; i < calls; ++i) {
    for (const bool cut_short : {false, true}) {
      const std::string operation = clean.fake().faults.calls().at(before + i);
      if (cut_short && operation != "WriteFile" && operation != "CopyFile") continue;
      Machine m(earlier);
      os::FaultPlan& faults = m.fake().faults;
      const size_t start = faults.calls().size();
      if (cut_short)
        faults.CutShortLoggedCall(start + i);
      else
        faults.FailLoggedCall(start + i, os::kErrorAccessDenied);
      Observed seen = m.Run();
      seen.outcome = Shown(seen.outcome);
      ASSERT_GT(faults.calls().size(), start + i) << "the run took another way";
      ASSERT_EQ(faults.calls().at(start + i), operation) << "the run took another way";
      const std::string target = TargetClass(faults.targets().at(start + i));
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
        EXPECT_EQ(row->outcome, seen.outcome) << "faults.md line " << row->line;
        EXPECT_EQ(row->exit_code, seen.exit_code) << "faults.md line " << row->line;
      }

      // Nothing the users own is lost or changed but for the lines the run sets.
      for (const auto& [path, text] : kForeignFiles) {
        const std::optional<std::string> now = m.fake().files.Text(path);
        EXPECT_TRUE(now == old[path] || now == updated[path]) << path << " holds:\n"
                                                              << now.value_or("(nothing)");
      }
      // No temporary file stays, and no file is left cut short.
      for (const Ansi& path : m.fake().files.List()) {
        EXPECT_FALSE(path.ends_with(".tmp") || path.ends_with(".new")) << path << " was left";
        const Ansi name = path.substr(path.rfind('\\') + 1);
        for (const char* payload : kPayload) {
          if (SameTextAscii(name, payload)) {
            EXPECT_EQ(m.fake().files.Text(path), "payload " + Ansi(payload)) << path;
          }
        }
      }
    }
  }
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

}  // namespace
}  // namespace vx::install
