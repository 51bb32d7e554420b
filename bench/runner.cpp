// Times programs from the Windows side, so that no Unix-side start of Wine is part of a figure:
//
//   bench_runner.exe PLAN_FILE RUNS [TRACE_FILE]
//
// PLAN_FILE (UTF-8) holds one line per case, its fields separated by tabs:
//
//   CASE  exit    RESET  FOLDER  COMMAND LINE    the time from CreateProcess to the end of the
//                                                process; the run fails unless it ends with 0
//   CASE  window  RESET  FOLDER  COMMAND LINE    the time from CreateProcess until a top-level
//                                                window of the process that carries component
//                                                name "Main" is visible ("shown"), and until the
//                                                process then waits for input ("idle"); the
//                                                window is closed afterwards
//
// and, once, a line `reset  SERVER_FOLDER  ADMIN_FOLDER`: what a RESET of "suite" removes before
// each run of its case (untimed): both folders, the program group "Vexora Suite", the suite's
// desktop and startup shortcuts and the Run value. A RESET of "-" removes nothing. FOLDER is the
// working folder of the program.
//
// Each case runs once untimed first (the system's caches), then the cases take turns, RUNS
// rounds, so that a change of the machine's load meets all of them alike. Every timed run
// prints one line on standard output: `CASE <tab> shown|exit <tab> MS` and, for a window, also
// `CASE <tab> idle <tab> MS`. Exit code 0, or 1 with the reason on standard error.
//
// With TRACE_FILE, every program is started with VX_TRACE naming that file (emptied before each
// run), where Install.exe appends its start-up trace: lines `COUNTER <tab> POINT` after a line
// `COUNTER <tab> frequency`. Each timed run then also prints, for every point the program
// reached, `CASE <tab> at <tab> POINT <tab> MS` (the first time it was reached, from the start
// of the process) and `CASE <tab> count <tab> POINT <tab> N` (how often).
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bench_common.h"
#include "os/win32/wide_text.h"

namespace {

using benchmark::Now;
using benchmark::Write;

constexpr DWORD kProgramLimitMs = 120000;
constexpr wchar_t kComponentProperty[] = L"VexoraComponent";

struct Case {
  std::wstring name;
  bool window = false;
  bool reset = false;
  std::wstring folder;
  std::wstring command_line;
};

struct Plan {
  std::vector<Case> cases;
  std::wstring server_folder;
  std::wstring admin_folder;
};

// UTF-8 and the system's wide text, through the program's own conversions.
std::wstring Widen(const std::string& text) {
  const vx::Utf16 wide = vx::os::AnsiToUtf16(text, CP_UTF8);
  return std::wstring(vx::os::W(wide), wide.size());
}

std::string Narrow(const std::wstring& text) {
  return vx::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::vector<std::wstring> Fields(const std::wstring& line) {
  std::vector<std::wstring> fields;
  std::wstringstream in(line);
  std::wstring field;
  while (std::getline(in, field, L'\t')) fields.push_back(field);
  return fields;
}

Plan ReadPlan(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the plan " + Narrow(path));
  Plan plan;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::vector<std::wstring> f = Fields(Widen(line));
    if (f.size() == 3 && f[0] == L"reset") {
      plan.server_folder = f[1];
      plan.admin_folder = f[2];
    } else if (f.size() == 5 && (f[1] == L"exit" || f[1] == L"window")) {
      plan.cases.push_back({f[0], f[1] == L"window", f[2] == L"suite", f[3], f[4]});
    } else {
      throw std::runtime_error("a plan line is not understood: " + line);
    }
  }
  if (plan.cases.empty()) throw std::runtime_error("the plan has no case");
  return plan;
}

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
    throw std::runtime_error("no shell folder " + std::to_string(csidl));
  return path;
}

// What an installation left, removed; the machine is then as before the first installation.
void ResetSuite(const Plan& plan) {
  std::error_code ignored;
  for (const std::wstring& folder :
       {plan.server_folder, plan.admin_folder, ShellFolder(CSIDL_PROGRAMS) + L"\\Vexora Suite"}) {
    std::filesystem::remove_all(std::filesystem::path(folder), ignored);
    if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
      throw std::runtime_error("cannot remove " + Narrow(folder));
  }
  const std::wstring desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
  const std::wstring startup = ShellFolder(CSIDL_STARTUP);
  for (const std::wstring& file :
       {desktop + L"\\Vexora.lnk", desktop + L"\\Vexora Administration.lnk",
        startup + L"\\Vexora Administration.lnk"})
    DeleteFileW(file.c_str());
  HKEY run = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                    KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
    RegDeleteValueW(run, L"Vexora");
    RegCloseKey(run);
  }
}

class Process {
 public:
  explicit Process(const Case& c) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    std::wstring command_line = c.command_line;
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        c.folder.c_str(), &startup, &info_))
      throw std::runtime_error("cannot start " + Narrow(c.command_line) + " (error " +
                               std::to_string(GetLastError()) + ")");
  }
  ~Process() {
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(info_.hProcess, 1);
      WaitForSingleObject(info_.hProcess, kProgramLimitMs);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  HANDLE handle() const { return info_.hProcess; }
  DWORD id() const { return info_.dwProcessId; }

 private:
  PROCESS_INFORMATION info_{};
};

bool IsMain(HWND window) {
  const auto atom =
      static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropW(window, kComponentProperty)));
  wchar_t name[16] = {};
  return atom && GlobalGetAtomNameW(atom, name, 16) == 4 && lstrcmpiW(name, L"Main") == 0;
}

struct Search {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindMain(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == search->pid && IsWindowVisible(window) && IsMain(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// One run of an ending program: milliseconds from its start to its end.
double TimeExit(const Case& c, double* started) {
  const double start = *started = Now();
  Process process(c);
  if (WaitForSingleObject(process.handle(), kProgramLimitMs) != WAIT_OBJECT_0)
    throw std::runtime_error(Narrow(c.name) + " did not end in time");
  const double end = Now();
  DWORD code = 1;
  GetExitCodeProcess(process.handle(), &code);
  if (code != 0)
    throw std::runtime_error(Narrow(c.name) + " ended with exit code " + std::to_string(code));
  return end - start;
}

// One run of a program with a window: milliseconds until its main window is visible, and until
// the program then waits for input (its first painting done).
std::pair<double, double> TimeWindow(const Case& c, double* started) {
  const double start = *started = Now();
  Process process(c);
  Search search{process.id(), nullptr};
  while (!search.found) {
    EnumWindows(FindMain, reinterpret_cast<LPARAM>(&search));
    if (search.found) break;
    if (WaitForSingleObject(process.handle(), 1) == WAIT_OBJECT_0)
      throw std::runtime_error(Narrow(c.name) + " ended before its window showed");
    if (Now() - start > kProgramLimitMs)
      throw std::runtime_error(Narrow(c.name) + " showed no window in time");
  }
  const double shown = Now();
  WaitForInputIdle(process.handle(), kProgramLimitMs);
  const double idle = Now();
  PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (WaitForSingleObject(process.handle(), 20000) != WAIT_OBJECT_0)
    throw std::runtime_error(Narrow(c.name) + " did not end when its window was closed");
  return {shown - start, idle - start};
}

// The points of a trace file, each with the milliseconds from `start` (in the counter's
// milliseconds) to when it was first reached, and how often it was reached; in order.
struct TracePoint {
  std::string name;
  double at = 0;
  int count = 0;
};

std::vector<TracePoint> ReadTrace(const std::wstring& path, double start) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  std::vector<TracePoint> points;
  std::map<std::string, size_t> index;
  double frequency = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const double value = std::stod(line.substr(0, tab));
    const std::string name = line.substr(tab + 1);
    if (name == "frequency") {
      frequency = value;
      continue;
    }
    if (frequency <= 0) continue;
    auto [it, added] = index.emplace(name, points.size());
    if (added) points.push_back({name, value * 1000.0 / frequency - start, 0});
    ++points[it->second].count;
  }
  return points;
}

void RunOnce(const Plan& plan, const Case& c, bool report, const std::wstring& trace) {
  if (c.reset) ResetSuite(plan);
  if (!trace.empty()) DeleteFileW(trace.c_str());
  std::ostringstream line;
  line.precision(3);
  line << std::fixed;
  const std::string name = Narrow(c.name);
  double start = 0;
  if (c.window) {
    const auto [shown, idle] = TimeWindow(c, &start);
    line << name << "\tshown\t" << shown << "\n" << name << "\tidle\t" << idle << "\n";
  } else {
    line << name << "\texit\t" << TimeExit(c, &start) << "\n";
  }
  if (!trace.empty())
    for (const TracePoint& p : ReadTrace(trace, start))
      line << name << "\tat\t" << p.name << "\t" << p.at << "\n"
           << name << "\tcount\t" << p.name << "\t" << p.count << "\n";
  if (report) Write(STD_OUTPUT_HANDLE, line.str());
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3 || argc > 4)
      throw std::runtime_error("usage: bench_runner.exe PLAN_FILE RUNS [TRACE_FILE]");
    const Plan plan = ReadPlan(argv[1]);
    const int runs = _wtoi(argv[2]);
    if (runs < 1) throw std::runtime_error("RUNS must be at least 1");
    const std::wstring trace = argc == 4 ? argv[3] : L"";
    if (!trace.empty() && !SetEnvironmentVariableW(L"VX_TRACE", trace.c_str()))
      throw std::runtime_error("cannot set VX_TRACE");
    for (const Case& c : plan.cases) RunOnce(plan, c, false, trace);
    for (int round = 0; round < runs; ++round)
      for (const Case& c : plan.cases) RunOnce(plan, c, true, trace);
    for (const Case& c : plan.cases)
      if (c.reset) {
        ResetSuite(plan);
        break;
      }
    return 0;
  } catch (const std::exception& e) {
    Write(STD_ERROR_HANDLE, std::string("bench_runner: ") + e.what() + "\n");
    return 1;
  }
}
