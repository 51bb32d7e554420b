// Prints what an installation of the suite left on this machine, read through the system's
// own interfaces and the published .lnk layout, not through the setup program's code:
//
//   inspect_installation.exe FOLDER...
//
// the files under each FOLDER (the server and administration folders) and under the program
// group, with sizes; the contents of the configuration files found there; every shortcut of
// the group and the suite's desktop and startup shortcuts with their properties; the registry
// values the setup writes; and the service with its state. The report goes to standard output
// in UTF-8. Exit code 0, or 1 when something could not be read.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "../machine_reader.h"

namespace {

namespace m = vx::e2e::machine;

// Turns each line into UTF-8 and writes it straight to standard output with no buffer of its own,
// so the lines already reported stay in the output if a later step throws.
class Report {
 public:
  Report() : out_(GetStdHandle(STD_OUTPUT_HANDLE)) {}
  void Line(const std::wstring& text) {
    const std::string bytes = m::detail::Utf8(text) + "\n";
    DWORD written = 0;
    // A windowed program can be started without a standard output, in which case the handle is
    // null. The line is then dropped and the run goes on.
    if (out_ && out_ != INVALID_HANDLE_VALUE)
      WriteFile(out_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }

 private:
  // Borrowed from the process, so there is no destructor that closes it.
  HANDLE out_;
};

// Converts in two calls, the first only measuring. The length is passed explicitly, so no
// terminator is counted and n is exactly the size of the result: the two UTF-8 bytes of "é" give n
// = 1. Empty text returns early because MultiByteToWideChar treats a length of zero as an error.
std::wstring Widen(const std::string& text, UINT code_page) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Ignores case, so "SETUP.INI" ends with ".ini". The size test must come first, as otherwise the
// subtraction would wrap for a text shorter than the ending.
bool EndsWith(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() &&
         _wcsicmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

bool IsConfigurationFile(const std::wstring& name) {
  return EndsWith(name, L".ini") || EndsWith(name, L".uac") || EndsWith(name, L".url");
}

std::wstring OrNone(const std::wstring& text) {
  return text.empty() ? L"(none)" : text;
}

// Groups the show commands by the window they lead to. A value outside these groups, such as
// SW_HIDE, gives "other", which is why the caller prints the number as well.
std::wstring WindowName(uint32_t show_command) {
  switch (show_command) {
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      return L"normal";
    case SW_SHOWMINNOACTIVE:
    case SW_SHOWMINIMIZED:
      return L"minimized";
    case SW_SHOWMAXIMIZED:
      return L"maximized";
    default:
      return L"other";
  }
}

// Lists `folder` and returns the configuration files and shortcuts found in it.
void ListFiles(Report& report, const std::wstring& folder, std::vector<std::wstring>& configs,
               std::vector<std::wstring>& shortcuts) {
  report.Line(L"  " + folder);
  // Reports a missing folder in the listing and returns, so one absent folder does not end the
  // run.
  if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
    report.Line(L"    (no such folder)");
    return;
  }
  const std::vector<m::FolderEntry> entries = m::ListFolder(folder);
  if (entries.empty()) report.Line(L"    (empty)");
  for (const m::FolderEntry& entry : entries) {
    // Subfolders are named with a trailing backslash but not entered, so configuration files and
    // shortcuts inside them are not collected.
    if (entry.folder) {
      report.Line(L"    " + entry.name + L"\\");
      continue;
    }
    report.Line(L"    " + entry.name + L"  " + std::to_wstring(entry.size) + L" bytes");
    const std::wstring path = folder + L"\\" + entry.name;
    if (IsConfigurationFile(entry.name)) configs.push_back(path);
    if (EndsWith(entry.name, L".lnk")) shortcuts.push_back(path);
  }
}

void PrintConfiguration(Report& report, const std::wstring& path) {
  const std::optional<std::string> bytes = m::FileBytes(path);
  report.Line(L"  " + path);
  if (!bytes) {
    report.Line(L"    (no such file)");
    return;
  }
  // The files are ANSI text; each line is shown with the end it has.
  const std::string& text = *bytes;
  // Walks the text by line ends. For "a\r\nb\nc", "a" ends at 1 with CR LF and the next line
  // starts at 3; "b" ends at 4 and is marked "(LF only)"; "c" runs to the end of the text and is
  // marked "(no line end)". An empty file prints nothing below its path.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    std::wstring line_end = L"(no line end)";
    size_t next = text.size();
    if (end == std::string::npos) {
      end = text.size();
    } else if (text.compare(end, 2, "\r\n") == 0) {
      // CR LF is the expected end and gets no mark, so only lines that differ from it stand out.
      line_end.clear();
      next = end + 2;
    } else {
      line_end = text[end] == '\r' ? L"(CR only)" : L"(LF only)";
      next = end + 1;
    }
    report.Line(L"    | " + Widen(text.substr(start, end - start), CP_ACP) +
                (line_end.empty() ? L"" : L"   " + line_end));
    // next is always beyond start, even for a blank line, which is what makes the loop finish.
    start = next;
  }
}

// A file that breaks the .lnk layout is noted under its path and the report continues; other
// exceptions pass through to WinMain and end it.
void PrintShortcut(Report& report, const std::wstring& path) {
  report.Line(L"  " + path);
  try {
    const std::optional<m::Shortcut> s = m::ReadShortcut(path);
    if (!s) {
      report.Line(L"    (no such file)");
      return;
    }
    report.Line(L"    target       " + OrNone(s->target));
    report.Line(L"    working dir  " + OrNone(s->working_dir));
    report.Line(L"    arguments    " + OrNone(s->arguments));
    report.Line(L"    description  " + OrNone(s->description));
    report.Line(L"    icon         " + OrNone(s->icon_location) + L", number " +
                std::to_wstring(s->icon_index));
    report.Line(L"    window       " + WindowName(s->show_command) + L" (" +
                std::to_wstring(s->show_command) + L")");
    report.Line(L"    hot key      " +
                (s->hot_key == 0 ? std::wstring(L"none") : std::to_wstring(s->hot_key)));
  } catch (const vx::e2e::LnkFormatError& e) {
    report.Line(L"    not a shortcut: " + Widen(e.what(), CP_UTF8));
  }
}

// The type is shown beside the text because a REG_EXPAND_SZ value may hold environment variables
// still to be expanded, while REG_SZ is taken literally.
void PrintRegistryValue(Report& report, const std::wstring& key, const std::wstring& name) {
  const std::optional<m::RegistryValue> value = m::MachineString(key, name);
  report.Line(L"  " + key + L"  " + name + L" = " +
              (value ? value->text + (value->type == REG_SZ ? L"  (REG_SZ)" : L"  (REG_EXPAND_SZ)")
                     : std::wstring(L"(no value)")));
}

void PrintService(Report& report) {
  const m::Service service = m::ReadService(m::kServiceName);
  report.Line(std::wstring(L"Service ") + m::kServiceName);
  // The remaining fields are printed only for a registered service.
  if (!service.exists) {
    report.Line(L"  not registered");
    return;
  }
  report.Line(L"  display name  " + service.display_name);
  report.Line(L"  program       " + service.binary_path);
  report.Line(L"  start         " + Widen(m::StartTypeName(service.start_type), CP_UTF8));
  report.Line(L"  account       " + OrNone(service.account));
  report.Line(L"  state         " + Widen(m::ServiceStateName(service.state), CP_UTF8));
}

// The file listing has to run first, since it fills the two lists that the configuration and
// shortcut sections print. Both lists gather across all folders, with the program group last.
int Inspect(Report& report, const std::vector<std::wstring>& folders) {
  std::vector<std::wstring> configs, shortcuts;
  report.Line(L"Files");
  for (const std::wstring& folder : folders) ListFiles(report, folder, configs, shortcuts);
  ListFiles(report, m::ProgramGroup(), configs, shortcuts);
  for (const std::wstring& loose :
       {m::ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Vexora.lnk",
        m::ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Vexora Administration.lnk",
        m::ShellFolder(CSIDL_STARTUP) + L"\\Vexora Administration.lnk"}) {
    // These shortcuts lie outside the listed folders, so they are looked up by full path. One that
    // does not exist is left out of the report entirely.
    if (GetFileAttributesW(loose.c_str()) != INVALID_FILE_ATTRIBUTES) shortcuts.push_back(loose);
  }

  report.Line(L"");
  report.Line(L"Configuration files");
  if (configs.empty()) report.Line(L"  (none)");
  for (const std::wstring& path : configs) PrintConfiguration(report, path);

  report.Line(L"");
  report.Line(L"Shortcuts");
  if (shortcuts.empty()) report.Line(L"  (none)");
  for (const std::wstring& path : shortcuts) PrintShortcut(report, path);

  report.Line(L"");
  report.Line(L"Registry (HKEY_LOCAL_MACHINE)");
  PrintRegistryValue(report, m::kRunKey, L"Vexora");
  PrintRegistryValue(report, m::kServiceKey, L"ImagePath");
  PrintRegistryValue(report, m::kServiceKey, L"Description");

  report.Line(L"");
  PrintService(report);
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Report report;
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> folders;
  for (int i = 1; i < count; ++i) {
    // Trailing backslashes are cut because ListFiles adds its own before each file name. The size
    // limit spares a drive root: "C:\" has three characters and stays whole, as "C:" would mean
    // the current folder on that drive.
    std::wstring folder = arguments[i];
    while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    folders.push_back(folder);
  }
  // The argument array is one block from the system, and it can go now because the folders hold
  // their own copies.
  LocalFree(arguments);
  try {
    return Inspect(report, folders);
  } catch (const std::exception& e) {
    // The message becomes the last line of the report, after whatever was already written.
    report.Line(L"inspect_installation: " + Widen(e.what(), CP_UTF8));
    return 1;
  }
}
