// A user whose Windows speaks German (the test runs with the Wine server's locale set to
// German): the wizard starts in German, re-translates itself when another language is picked,
// and the usage window stays English.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "install_exe_test.h"

namespace vx::e2e {
namespace {

struct PageTexts {
  std::wstring caption;
  std::vector<std::wstring> tabs;
  std::wstring install_server;
  std::wstring back, next, license;
  // The headers of the three pages and the progress page's status text.
  std::vector<std::wstring> headers;
  std::wstring status;
  std::wstring information;  // the first page's memo
};

const PageTexts kGerman{
    L"Vexora Suite - Setup",
    {L"Schritt 1: Informationen", L"Schritt 2: Komponenten", L"Schritt 3: Sicherheit"},
    L"Vexora installieren",
    L"&Zur\u00fcck",
    L"&Weiter",
    L"LIZENZVEREINBARUNG",
    {L"Dieser Assistent hilft Ihnen, Vexora Suite zu installieren.",
     L"Da Vexora Suite aus zwei Programmen besteht, k\u00f6nnen Sie hier einige "
     L"Einstellungen anpassen.",
     L"Es wird empfohlen, die Konfiguration von Vexora mit einem Kennwort zu sch\u00fctzen."},
    L"Dateien werden kopiert...",
    L"Vexora ist eine Suite aus zwei Programmen: Das eine dient\r\n"
    L"als FTP-Server, das andere als Administrationsprogramm,\r\n"
    L"mit dem der Server konfiguriert wird.\r\n\r\n"
    L"Sie k\u00f6nnen den Server auf einem Computer und die\r\n"
    L"Administration auf einem anderen installieren, um die\r\n"
    L"Fernwartung zu vereinfachen.\r\n\r\n"
    L"Da es zwei getrennte Programme sind, kann der FTP-Server\r\n"
    L"unabh\u00e4ngig vom grafischen Administrationsprogramm laufen.\r\n\r\n"
    L"Weitere Hilfe finden Sie in den FAQ."};
const PageTexts kItalian{
    L"Vexora Suite - Installazione",
    {L"Passo 1: Informazioni", L"Passo 2: Componenti", L"Passo 3: Sicurezza"},
    L"Installa Vexora",
    L"&Indietro",
    L"&Avanti",
    L"CONTRATTO DI LICENZA",
    {L"Questa procedura guidata aiuta a installare Vexora Suite.",
     L"Vexora Suite comprende due programmi: \u00e8 possibile modificare alcune "
     L"di queste impostazioni.",
     L"Si consiglia di proteggere con una password l'accesso alla "
     L"configurazione di Vexora."},
    L"Copia dei file in corso...",
    L"Vexora \u00e8 una suite composta da due programmi: uno funge da\r\n"
    L"server FTP, l'altro da programma di amministrazione con cui\r\n"
    L"si configura il server.\r\n\r\n"
    L"\u00c8 possibile installare il server su un computer e\r\n"
    L"l'amministrazione su un altro, per semplificare la\r\n"
    L"manutenzione remota.\r\n\r\n"
    L"Poich\u00e9 si tratta di due programmi, il server FTP pu\u00f2\r\n"
    L"funzionare indipendentemente dal programma di\r\n"
    L"amministrazione grafico.\r\n\r\n"
    L"Per ulteriore assistenza, consultare le FAQ."};
const PageTexts kEnglish{L"Vexora Suite - Setup",
                         {L"Step 1: Information", L"Step 2: Components", L"Step 3: Security"},
                         L"Install Vexora",
                         L"  &Back",
                         L"&Next  ",
                         L"LICENSE AGREEMENT",
                         {L"This wizard will help you install Vexora Suite.",
                          L"Since Vexora Suite consists of two programs you may want to change "
                          L"some of these settings.",
                          L"It is recommended that you use a password for accessing the "
                          L"configuration of Vexora."},
                         L"Copying files...",
                         L"Vexora is a suite consisting of two programs, where one \r\n"
                         L"acts as a FTP-server and the other as administration where the \r\n"
                         L"server is configured.\r\n\r\n"
                         L"You may want to install the server on one machine and the \r\n"
                         L"administration on another, to simplify remote maintenance.\r\n\r\n"
                         L"Since there are two programs, the FTP-server may run \r\n"
                         L"independently of the graphical administration program.\r\n\r\n"
                         L"For further help, please consult the FAQ."};

void ExpectTexts(const Window& form, const PageTexts& t) {
  EXPECT_EQ(form.Text(), t.caption);
  EXPECT_EQ(form.Child(L"PageControl").TabCaptions(), t.tabs);
  EXPECT_EQ(form.Child(L"cbInstallServer").Text(), t.install_server);
  EXPECT_EQ(form.Child(L"Back").Text(), t.back);
  EXPECT_EQ(form.Child(L"Next").Text(), t.next);
  EXPECT_EQ(form.Child(L"License").Text(), t.license);
  EXPECT_EQ(form.Child(L"Label1").Text(), t.headers[0]);
  EXPECT_EQ(form.Child(L"Label2").Text(), t.headers[1]);
  EXPECT_EQ(form.Child(L"Label3").Text(), t.headers[2]);
  EXPECT_EQ(form.Child(L"Label6").Text(), t.status);
  EXPECT_EQ(form.Child(L"Information").Text(), t.information);
  // The licence link stays centred in its panel under every caption (to a pixel of rounding).
  RECT link = form.Child(L"License").BoundsIn(form);
  RECT panel = form.Child(L"Panel5").BoundsIn(form);
  EXPECT_LE(std::abs((link.left - panel.left) - (panel.right - link.right)), 1);
}

using GermanUser = InstallExeTest;

TEST_F(GermanUser, WizardStartsInGermanAndFollowsTheLanguageList) {
  Window form = Start(L"").WaitForWindow(L"Main");
  Window list = form.Child(L"cbLanguage");
  ASSERT_EQ(list.Items().size(), 18u);
  EXPECT_EQ(list.Selection(), 6);
  ExpectTexts(form, kGerman);

  // The licence link sizes itself to each caption.
  auto link_width = [&] {
    RECT link = form.Child(L"License").BoundsIn(form);
    return link.right - link.left;
  };
  const LONG german_width = link_width();

  list.Pick(8);  // Italian
  ExpectTexts(form, kItalian);
  EXPECT_GT(link_width(), german_width) << "the Italian caption is the longer one";
  list.Pick(0);  // English: the designed texts again, blanks included
  ExpectTexts(form, kEnglish);
  list.Pick(6);
  ExpectTexts(form, kGerman);
  EXPECT_EQ(link_width(), german_width);

  form.PostClose();
  ExpectExitCode(0);
  ExpectNothingInstalled();
}

// The text a window holds, read without a message to it (which would give the program a
// chance to bring it up to date first): what the window paints when it shows.
std::wstring StoredText(const Window& window) {
  wchar_t text[256] = {};
  InternalGetWindowText(window.handle(), text, 256);
  return text;
}

TEST_F(GermanUser, APageShownAfterAPickPaintsTheNewLanguage) {
  Window form = Start(L"").WaitForWindow(L"Main");
  // The second page's controls have their windows (made when the program was first idle)
  // before the pick, which changes their captions while the page is hidden.
  const Window box = form.Child(L"cbInstallServer");
  form.Child(L"cbLanguage").Pick(8);  // Italian, while the first page shows
  form.Child(L"PageControl").ClickTab(kItalian.tabs[1]);
  Window page = form.Child(L"InstallStep2");
  ASSERT_TRUE(WaitUntil([&] { return page.Shown(); }));
  EXPECT_EQ(StoredText(box), kItalian.install_server);
  EXPECT_EQ(StoredText(form.Child(L"Label2")), kItalian.headers[1]);
  form.PostClose();
  ExpectExitCode(0);
}

// Controls hidden when the language changes (the run's closing box and button, a hidden page's
// controls) show the new language's captions, in the places it gives them, from the moment
// they show: wizard_windows_host.cpp reads what their windows hold as they show, before
// anything asks them for their text or paints them.
TEST(HiddenControls, ShowTheLanguagePickedWhileTheyWereHidden) {
  const std::wstring hosts = RequiredEnv(L"VX_HOSTS_DIR");
  Program host(hosts + L"\\wizard_windows_host.exe", L"hidden", hosts);
  EXPECT_EQ(host.WaitForExit(Millis(60000)), std::optional<DWORD>(0));
}

TEST_F(GermanUser, UsageWindowStaysEnglish) {
  Window usage = Start(L"-?").WaitForWindow(L"UsageInformation");
  EXPECT_EQ(usage.Text(), L"Install - Usage information");
  EXPECT_EQ(usage.Child(L"Description3").Text(), L"Check \"Load Vexora on startup\"");
  EXPECT_EQ(usage.Child(L"Ok").Text(), L"Ok");
  usage.Child(L"Ok").Click();
  ExpectExitCode(0);
}

// --- Users whose locale is a sublanguage without a text of its own -------------------------

// Runs with the Wine server's locale set to the user's (see CMakeLists.txt). A quiet installation
// speaks the text of the user's language and writes that text's LANGID, not the user's, into
// the suite's configuration files, so that the suite's programs find a text for it too.
class SublanguageUser : public InstallExeTest {
 protected:
  void ExpectQuietInstallationIn(LANGID user, const std::string& written,
                                 const std::wstring& admin_description) {
    ASSERT_EQ(GetUserDefaultLangID(), user) << "the test runs under another locale";
    Start(L"-server C:\\Apps\\Vexora -admin \"C:\\Apps\\Vexora Admin\" -adminAtBoot -quiet");
    ExpectExitCode(0, kInstallLimit);
    EXPECT_EQ(machine::FileBytes(kA + L"Preferences.ini"), "[Language]\r\n" + written + "\r\n");
    const std::string settings = machine::FileBytes(kS + L"Settings.ini").value_or("");
    const std::string language = "[Vexora GUI Language]\r\n" + written + "\r\n";
    EXPECT_TRUE(settings.ends_with(language)) << settings;
    const std::optional<machine::Shortcut> startup =
        machine::ReadShortcut(machine::ShellFolder(CSIDL_STARTUP) + L"\\Vexora Administration.lnk");
    ASSERT_TRUE(startup.has_value());
    EXPECT_EQ(Narrow(startup->description), Narrow(admin_description));
  }
};

using SpanishUser = SublanguageUser;
using AustrianUser = SublanguageUser;

TEST_F(SpanishUser, OfSpainInstallsInSpanishUnderItsListedLangId) {
  ExpectQuietInstallationIn(3082, "1034", L"Programa de administraci\u00f3n de Vexora");
}

TEST_F(AustrianUser, InstallsInGermanWithTheGermanFaq) {
  ExpectQuietInstallationIn(3079, "1031", L"Administrationsprogramm f\u00fcr Vexora");
  EXPECT_TRUE(PathExists(kA + L"Vexora Suite FAQ (1031).htm"));
  EXPECT_FALSE(PathExists(kA + L"Vexora Suite FAQ (1033).htm"));
}

}  // namespace
}  // namespace vx::e2e
