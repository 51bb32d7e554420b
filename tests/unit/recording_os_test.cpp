// The recording layer over the service control manager: the program sees the library as it is,
// and the journal gets each change with the service it was made to.
#include "os/recording_os.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "os/fake/fake_os.h"
#include "unit/raised.h"
#include "winsys/svc_manager.h"

namespace vx::os {
namespace {

// The entries as "action | target | result".
class ListJournal : public Journal {
 public:
  // Keeps only a reference, so the locale must outlive the journal. The fixture sees to that by
  // declaring its FakeOs first.
  explicit ListJournal(const Locale& locale) : locale_(locale) {}
  // The code goes in as a decimal number, not as an error name: a refused delete ends in "| 5".
  void Record(std::string_view action, const Utf16& target, ErrorCode result) override {
    Add(action, target, std::to_string(result));
  }
  void RecordHResult(std::string_view action, const Utf16& target, HResult result) override {
    Add(action, target, std::to_string(result));
  }
  void RecordOutcome(std::string_view action, const Utf16& target,
                     std::string_view outcome) override {
    Add(action, target, std::string(outcome));
  }
  std::vector<std::string> entries;

 private:
  // The UTF-16 target is turned to ANSI through the fake's locale, so the tests can compare with
  // plain narrow strings.
  void Add(std::string_view action, const Utf16& target, const std::string& result) {
    entries.push_back(std::string(action) + " | " + locale_.ToAnsi(target) + " | " + result);
  }
  const Locale& locale_;
};

using test::Raised;

// The members build on one another in the order of their declaration: the journal takes the fake's
// locale and the recording layer wraps the fake's services. Destruction runs the other way, so the
// layer is gone before the journal it was attached to.
class RecordingServices : public testing::Test {
 protected:
  RecordingServices() { recording.Attach(&journal); }

  FakeOs fake;
  ListJournal journal{fake.locale};
  RecordingOs recording{fake.os};
};

TEST_F(RecordingServices, TheWrapperSeesTheLibraryAsItIs) {
  struct Case {
    const char* what;
    std::function<void(FakeOs&)> arrange;
    const char16_t* message;
  } cases[] = {
      {"no library", [](FakeOs& f) { f.services.library_missing = true; },
       u"Can not obtain Advapi32 handle"},
      {"an entry point missing",
       [](FakeOs& f) { f.services.missing_entry_points = {"EnumServicesStatusA"}; },
       u"Can not obtain an Advapi32 function entry point"},
      {"no rights on the manager", [](FakeOs& f) { f.services.manager_denied = true; },
       u"Can not open Service Control Manager"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A machine for each case, as the arranged failure stays in the fake. No journal is attached
    // here, so the failures also pass through a layer that records nothing.
    FakeOs machine;
    c.arrange(machine);
    RecordingOs over(machine.os);
    EXPECT_EQ(Raised([&] { TbtSvcMan svc(over.os()); }), c.message);
    // A constructor that throws gets no destructor call, so TbtSvcMan has to free the library
    // itself on each of these ways out.
    EXPECT_EQ(machine.services.LoadedLibraries(), 0);
  }

  // The reason of a refusal reaches the wrapper, although the journal was written in between.
  fake.services.Install("VexoraSvc", "Vexora", "C:\\V\\Vexora.exe");
  fake.faults.FailCall("DeleteService", kErrorAccessDenied);
  TbtSvcMan svc(recording.os());
  EXPECT_EQ(Raised([&] { svc.UnregisterService("VexoraSvc"); }),
            u"ERROR_ACCESS_DENIED.\rCan not unregister service: VexoraSvc");
  // Opening the manager and the service leaves no entry. The failed delete does, with the code it
  // failed with, 5 for access denied.
  EXPECT_EQ(journal.entries, std::vector<std::string>{"Remove service | VexoraSvc | 5"});
}

TEST_F(RecordingServices, RecordsEachChangeWithItsServiceAndNotWhatOnlyLooks) {
  TbtSvcMan svc(recording.os());
  // Registering is the one change whose target also holds the program's path, as "name = path";
  // the later entries give the name alone.
  svc.RegisterService("VexoraSvc", "Vexora", "C:\\V\\Vexora.exe", ssDemand);
  svc.RegisterService("OtherSvc", "Other", "C:\\O\\Other.exe", ssAutomatic);
  EXPECT_TRUE(svc.LaunchService("OtherSvc", {}));
  EXPECT_TRUE(svc.LaunchService("VexoraSvc", {"one"}));
  // A refused change is recorded too: this second start gives 1056, the system's code for a
  // service that is already running.
  EXPECT_FALSE(svc.LaunchService("VexoraSvc", {}));  // runs already
  EXPECT_TRUE(svc.PauseService("VexoraSvc"));
  EXPECT_TRUE(svc.ContinueService("VexoraSvc"));
  ServiceStatus status;
  // The two queries succeed but add nothing, so in the list the stop of OtherSvc follows directly
  // on "Control service 3".
  EXPECT_TRUE(svc.GetServiceStatus("VexoraSvc", status));
  std::vector<uint8_t> config;
  EXPECT_NE(svc.GetServiceConfig("VexoraSvc", config), 0u);
  // A stop has an action name of its own, while pause and continue appear under their control
  // codes, 2 and 3.
  EXPECT_TRUE(svc.StopService("OtherSvc"));
  EXPECT_FALSE(svc.StopService("OtherSvc"));  // stopped already
  svc.UnregisterService("OtherSvc");
  EXPECT_EQ(journal.entries, (std::vector<std::string>{
                                 "Register service | VexoraSvc = C:\\V\\Vexora.exe | 0",
                                 "Register service | OtherSvc = C:\\O\\Other.exe | 0",
                                 "Start service | OtherSvc | 0",
                                 "Start service | VexoraSvc | 0",
                                 "Start service | VexoraSvc | 1056",
                                 "Control service 2 | VexoraSvc | 0",
                                 "Control service 3 | VexoraSvc | 0",
                                 "Stop service | OtherSvc | 0",
                                 "Stop service | OtherSvc | 1062",
                                 "Remove service | OtherSvc | 0",
                             }));

  // Without a journal the calls go through unrecorded.
  recording.Attach(nullptr);
  EXPECT_TRUE(svc.StopService("VexoraSvc"));
  EXPECT_EQ(fake.services.Find("VexoraSvc")->status.current_state, kServiceStopped);
  // Still the ten entries from above, though the stop just made did change the service's state.
  EXPECT_EQ(journal.entries.size(), 10u);
}

TEST_F(RecordingServices, NamesTheServiceOnlyByAHandleThatIsOpen) {
  // Installed as running, so that the pause below has a service it can act on.
  fake.services.Install("VexoraSvc", "Vexora", "C:\\V\\Vexora.exe", kServiceRunning);
  std::unique_ptr<ServiceLibrary> library = recording.os().services.LoadLibrary("advapi32.dll");
  ASSERT_TRUE(library);
  for (const char* name : kServiceEntryPoints) ASSERT_TRUE(library->Resolve(name)) << name;
  const ScHandle manager = library->OpenSCManagerA(nullptr, nullptr, kScManagerAllAccess);
  // Opened in another letter case than it was installed with. The journal repeats the name given
  // here, "vexorasvc", which shows that it comes from the open call.
  const ScHandle service = library->OpenServiceA(manager, "vexorasvc", kServiceAllAccess);
  ASSERT_NE(service, 0u);
  ServiceStatus status;
  EXPECT_TRUE(library->ControlService(service, kServiceControlPause, &status));
  EXPECT_TRUE(library->CloseServiceHandle(service));
  // Closing the handle ended its tie to the name. The delete is still recorded, but with "?" as
  // its target and 6, the code for an invalid handle.
  EXPECT_FALSE(library->DeleteService(service));
  EXPECT_EQ(library->LastError(), kErrorInvalidHandle);
  // The manager's handle is open, yet it stands for no service, so this entry names "?" as well.
  EXPECT_FALSE(library->StartServiceA(manager, 0, nullptr));  // no service's handle
  EXPECT_TRUE(library->CloseServiceHandle(manager));
  EXPECT_EQ(journal.entries,
            (std::vector<std::string>{"Control service 2 | vexorasvc | 0", "Remove service | ? | 6",
                                      "Start service | ? | 6"}));
}

}  // namespace
}  // namespace vx::os
