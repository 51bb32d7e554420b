// The cost of a language switch of the whole wizard form, in-process: the program's own
// catalogue, translation resources and form with its real windows.
//
//   bench_language_switch.exe [ROUNDS]
//
// Starts as Install.exe does, shows the wizard, and once its window is up and every control
// has its window (those of the hidden pages are made when the program is first idle, before a
// user can pick) picks every language of the language list in turn, ROUNDS times (default 3), as a
// user's pick arrives: the list's selection changes and its parent is told (CBN_SELCHANGE), so the
// form's handler switches the catalogue and the catalogue translates the form. Each pick is timed
// twice over, in separate passes: the switch alone (the pick's message returns), and the switch
// with the painting it causes (every window it invalidated painted again). Then the window is
// closed and the program prints on standard output
//
//   switch <tab> MEAN_MS <tab> SWITCHES
//   switch+paint <tab> MEAN_MS <tab> SWITCHES
//
// Exit code 0, or 1 with the reason on standard error.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench_common.h"
#include "lang/catalogue.h"
#include "os/win32/win32_os.h"
#include "ui/win32/win32_app.h"
#include "wizard/main_form.h"

namespace {

using benchmark::Now;
using benchmark::Write;

struct Bench {
  vx::TMain* form = nullptr;
  vx::ui::Win32Application* app = nullptr;
  int rounds = 3;
  std::string report;
  std::string error;
};
Bench bench;

// Every message waiting now handled by the program's own loop, the painting included.
void Settle() {
  bench.app->ProcessMessages();
}

// Mean milliseconds per pick over `rounds` walks through the language list.
double TimePicks(HWND list, int languages, int rounds, bool paint) {
  HWND parent = GetParent(list);
  const auto id = static_cast<WORD>(GetDlgCtrlID(list));
  double total = 0;
  for (int round = 0; round < rounds; ++round)
    for (int i = 0; i < languages; ++i) {
      // Every pick a change: the walk starts after the language in force.
      const int index = (i + 1) % languages;
      const double start = Now();
      SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
      if (paint) Settle();
      total += Now() - start;
      if (bench.form->cbLanguage->item_index() != index ||
          vx::lang::TranslationManager().CurrentLangId() !=
              vx::lang::TranslationManager().LanguageIdAt(index))
        throw std::runtime_error("the pick of language " + std::to_string(index) +
                                 " did not switch the form");
    }
  return total / (rounds * languages);
}

void CALLBACK Measure(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  // A user picks once the program waits for input, when every control has its window, the
  // hidden pages' too (made when the program is first idle): until then, look again later, for
  // ten seconds at the most.
  static int looks = 0;
  const vx::ui::Peer* hidden = bench.form->cbSystemService->peer();
  const bool all_made = hidden && hidden->WindowHandle();
  if (!all_made && ++looks < 500) {
    SetTimer(nullptr, 0, 20, Measure);
    return;
  }
  try {
    if (!all_made) throw std::runtime_error("the hidden pages' controls got no windows");
    auto* peer = bench.form->cbLanguage->peer();
    HWND list = peer ? reinterpret_cast<HWND>(peer->WindowHandle()) : nullptr;
    if (!list) throw std::runtime_error("the language list has no window");
    const int languages = vx::lang::TranslationManager().LanguageCount();
    Settle();
    std::ostringstream out;
    out.precision(3);
    out << std::fixed;
    for (bool paint : {false, true}) {
      const double mean = TimePicks(list, languages, bench.rounds, paint);
      out << (paint ? "switch+paint" : "switch") << '\t' << mean << '\t' << bench.rounds * languages
          << '\n';
    }
    bench.report = out.str();
  } catch (const std::exception& e) {
    bench.error = e.what();
  }
  bench.app->Terminate();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc > 1) bench.rounds = std::atoi(__argv[1]);
  if (bench.rounds < 1) bench.rounds = 1;
  CoInitialize(nullptr);
  INITCOMMONCONTROLSEX icc{
      sizeof(icc), ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  {
    vx::os::Win32Os os;
    vx::ui::Win32Application app(instance);
    vx::lang::TLanguageCatalogue languages(os.os);
    vx::lang::ScopedTranslationManager process_wide(languages);
    auto form = std::make_unique<vx::TMain>(os.os, app);
    bench.form = form.get();
    bench.app = &app;
    // Runs once the loop below has shown the window.
    SetTimer(nullptr, 0, 1, Measure);
    app.Run(*form);
  }
  CoUninitialize();
  if (!bench.error.empty() || bench.report.empty()) {
    Write(STD_ERROR_HANDLE, "bench_language_switch: " +
                                (bench.error.empty() ? std::string("no figures") : bench.error) +
                                "\n");
    return 1;
  }
  Write(STD_OUTPUT_HANDLE, bench.report);
  return 0;
}
