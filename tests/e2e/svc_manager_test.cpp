// The service wrapper on the real service control manager: a small test service registered,
// started, stopped and removed through the program's own code (svc_manager_host.exe), each
// step read back through the system's service API directly. And the wizard's service option,
// offered where the manager can be had and withdrawn where it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "driver.h"

#include <winsvc.h>

namespace vx::e2e {
namespace {

constexpr wchar_t kService[] = L"VxTestSvc";

// A handle of the service control manager, closed when the object goes.
class ScOwner {
 public:
  explicit ScOwner(SC_HANDLE h) : h_(h) {}
  ~ScOwner() {
    if (h_) CloseServiceHandle(h_);
  }
  ScOwner(const ScOwner&) = delete;
  ScOwner& operator=(const ScOwner&) = delete;
  SC_HANDLE get() const { return h_; }

 private:
  SC_HANDLE h_;
};

// What the system says of the service, read without the program's code.
struct Seen {
  bool exists = false;
  DWORD state = 0;
  DWORD start_type = 0;
  std::wstring binary_path;
  std::wstring display_name;
};

Seen Look(const wchar_t* name) {
  Seen seen;
  ScOwner manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager.get()) throw DriverError("OpenSCManagerW failed");
  ScOwner service(OpenServiceW(manager.get(), name, SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG));
  if (!service.get()) {
    if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) throw DriverError("OpenServiceW failed");
    return seen;
  }
  seen.exists = true;
  SERVICE_STATUS status{};
  if (QueryServiceStatus(service.get(), &status)) seen.state = status.dwCurrentState;
  DWORD needed = 0;
  QueryServiceConfigW(service.get(), nullptr, 0, &needed);
  std::vector<BYTE> block(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data());
  if (needed && QueryServiceConfigW(service.get(), config, needed, &needed)) {
    seen.start_type = config->dwStartType;
    seen.binary_path = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
    seen.display_name = config->lpDisplayName ? config->lpDisplayName : L"";
  }
  return seen;
}

// Removes a service an earlier run left behind, stopping it first.
void RemoveLeftOver(const wchar_t* name) {
  ScOwner manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  ScOwner service(OpenServiceW(manager.get(), name, SERVICE_ALL_ACCESS));
  if (!service.get()) return;
  SERVICE_STATUS status{};
  ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
  WaitUntil([&] {
    return QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_STOPPED;
  });
  DeleteService(service.get());
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SvcManager : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    result_file_ = std::filesystem::path(temp) / L"vx_svc_result.txt";
    arguments_file_ = std::filesystem::path(temp) / L"vx_svc_arguments.txt";
    RemoveLeftOver(kService);
    ASSERT_FALSE(Look(kService).exists);
  }
  void TearDown() override { RemoveLeftOver(kService); }

  // Runs one operation through the program's service wrapper; its result line and the number
  // of waits it made.
  struct Outcome {
    std::string result;
    int sleeps = -1;
  };
  Outcome Run(const std::wstring& arguments) {
    std::filesystem::remove(result_file_);
    Program host(RequiredEnv(L"VX_HOSTS_DIR") + L"\\svc_manager_host.exe",
                 L"\"" + result_file_.wstring() + L"\" " + arguments, L"C:\\");
    std::optional<DWORD> code = host.WaitForExit(Millis(60000));
    EXPECT_EQ(code, std::optional<DWORD>(0)) << Narrow(arguments);
    std::istringstream text(ReadFile(result_file_));
    Outcome out;
    std::getline(text, out.result);
    std::string word;
    text >> word >> out.sleeps;
    return out;
  }

  std::wstring ServiceProgram() const {
    return L"\"" + RequiredEnv(L"VX_HOSTS_DIR") + L"\\test_service.exe\" \"" +
           arguments_file_.wstring() + L"\"";
  }

  std::filesystem::path result_file_;
  std::filesystem::path arguments_file_;
};

TEST_F(SvcManager, RegisterStartStopAndRemoveATestService) {
  const std::wstring image = ServiceProgram();
  // The image path as one argument for the host: its inner quotes escaped.
  std::wstring quoted_image;
  for (wchar_t c : image) quoted_image += c == L'"' ? std::wstring(L"\\\"") : std::wstring(1, c);

  EXPECT_EQ(
      Run(L"register VxTestSvc \"Vexora Test Service\" \"" + quoted_image + L"\" demand").result,
      "done");
  Seen seen = Look(kService);
  ASSERT_TRUE(seen.exists);
  EXPECT_EQ(seen.state, static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(seen.start_type, static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_EQ(seen.binary_path, image);
  EXPECT_EQ(seen.display_name, L"Vexora Test Service");

  // A taken name: the exact message, and the service stays as it was.
  EXPECT_EQ(Run(L"register VxTestSvc Other C:\\other.exe auto").result,
            "raised: Can not register service: VxTestSvc");
  EXPECT_EQ(Look(kService).binary_path, image);
  EXPECT_EQ(Look(kService).start_type, static_cast<DWORD>(SERVICE_DEMAND_START));

  std::filesystem::remove(arguments_file_);
  Outcome launched = Run(L"launch VxTestSvc one \"two words\"");
  EXPECT_EQ(launched.result, "true");
  EXPECT_GE(launched.sleeps, 0);
  EXPECT_EQ(Look(kService).state, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(ReadFile(arguments_file_), "VxTestSvc\none\ntwo words\n");

  Outcome again = Run(L"launch VxTestSvc");
  EXPECT_EQ(again.result, "false");
  EXPECT_EQ(again.sleeps, 0);

  EXPECT_EQ(Run(L"pause VxTestSvc").result, "true");
  EXPECT_EQ(Look(kService).state, static_cast<DWORD>(SERVICE_PAUSED));
  EXPECT_EQ(Run(L"continue VxTestSvc").result, "true");
  EXPECT_EQ(Look(kService).state, static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(Run(L"status VxTestSvc").result, std::to_string(SERVICE_RUNNING));

  EXPECT_EQ(Run(L"stop VxTestSvc").result, "true");
  EXPECT_EQ(Look(kService).state, static_cast<DWORD>(SERVICE_STOPPED));
  Outcome stopped = Run(L"stop VxTestSvc");
  EXPECT_EQ(stopped.result, "false");
  EXPECT_EQ(stopped.sleeps, 0);

  EXPECT_EQ(Run(L"unregister VxTestSvc").result, "done");
  EXPECT_FALSE(Look(kService).exists);
  EXPECT_EQ(Run(L"status VxTestSvc").result, "raised: Can not access service: VxTestSvc");
}

TEST_F(SvcManager, AutomaticStartAndUnknownNames) {
  EXPECT_EQ(Run(L"register VxTestSvc \"Vexora Test Service\" C:\\test.exe auto").result, "done");
  EXPECT_EQ(Look(kService).start_type, static_cast<DWORD>(SERVICE_AUTO_START));
  for (const wchar_t* op : {L"launch", L"stop", L"unregister", L"status"}) {
    EXPECT_EQ(Run(std::wstring(op) + L" VxNoSuchSvc").result,
              "raised: Can not access service: VxNoSuchSvc")
        << Narrow(op);
  }
}

// --- The wizard's service option -----------------------------------------------------------

TEST(WizardServiceOption, OfferedWithAServiceManagerAndWithdrawnWithout) {
  struct Case {
    const char* what;
    std::wstring program;
    bool offered;
  } cases[] = {
      {"Install.exe", RequiredEnv(L"VX_INSTALL_EXE"), true},
      {"no service manager", RequiredEnv(L"VX_HOSTS_DIR") + L"\\wizard_no_scm_host.exe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Program program(c.program, L"", RequiredEnv(L"VX_PAYLOAD_DIR"));
    Window form = program.WaitForWindow(L"Main");
    Window box = form.Child(L"cbSystemService");
    EXPECT_EQ(box.VisibleFlag(), c.offered);
    EXPECT_FALSE(box.Checked());
    // Everything else works as usual: the server box and its start-up box are there.
    EXPECT_TRUE(form.Child(L"cbLoadServer").VisibleFlag());
    form.PostClose();
    EXPECT_TRUE(program.WaitForExit().has_value());
  }
}

}  // namespace
}  // namespace vx::e2e
