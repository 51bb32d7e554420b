/*
 * Exercises TbtSvcMan, a wrapper around the Windows service functions, on a fake system whose
 * services change state by script as a fake clock advances. Construction loads the library, looks
 * up its entry points and opens the manager, in that order, and a failure on the way has to
 * release what was acquired so far. Later tests make requests on a scripted service and check the
 * result, the raised message, the open handles and, for requests that wait, the exact list of
 * sleeps. An open handle count of 1 recurs after operations: it is the manager itself, so a higher
 * count means that a service handle was left open.
 */
#include "winsys/svc_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "os/fake/fake_os.h"
#include "unit/raised.h"

namespace vx {
namespace {

using os::FakeService;
using os::Reaches;
using os::StatusScript;

// The entry-point test leaves out each of these twelve in turn and expects exactly 12 lookups, so
// the list and that number have to change together.
const char* const kEntryPoints[] = {
    "OpenSCManagerA",     "LockServiceDatabase", "UnlockServiceDatabase", "CreateServiceA",
    "CloseServiceHandle", "OpenServiceA",        "ControlService",        "QueryServiceStatus",
    "DeleteService",      "StartServiceA",       "EnumServicesStatusA",   "QueryServiceConfigA"};

using test::Raised;

class SvcManager : public testing::Test {
 protected:
  // Built on request and not in the fixture's constructor, because the constructor of TbtSvcMan
  // already talks to the system: a test may have to arrange the fake first, such as its platform.
  // The reference is valid until svc_ is reset or made again.
  TbtSvcMan& Make() {
    svc_ = std::make_unique<TbtSvcMan>(fake_.os);
    return *svc_;
  }
  // The reference leads to the fake's own record, so a test can change the service through it, as
  // with denied, or read later what reached it.
  FakeService& Installed(uint32_t state = os::kServiceStopped) {
    return fake_.services.Install("VexoraSvc", "Vexora", "\"C:\\Vexora\\Vexora.exe\"", state);
  }
  uint32_t State(const char* name = "VexoraSvc") {
    FakeService* s = fake_.services.Find(name);
    // 0 stands for a service that is not there. It cannot be mistaken for a state, since those of
    // Windows run from 1 to 7.
    return s ? s->status.current_state : 0;
  }
  static Ansi Key(const char* name) { return Ansi(os::kServicesKey) + name; }

  // Declared before svc_ and so destroyed after it: the destructor of TbtSvcMan still closes its
  // handle and frees the library through this fake.
  os::FakeOs fake_;
  std::unique_ptr<TbtSvcMan> svc_;
};

// --- Construction and destruction ------------------------------------------------------------

TEST_F(SvcManager, OpensTheManagerAndReleasesEverythingWhenDestroyed) {
  TbtSvcMan& svc = Make();
  EXPECT_TRUE(svc.Available());
  EXPECT_EQ(fake_.services.LoadedLibraries(), 1);
  EXPECT_EQ(fake_.services.OpenHandles(), 1u);  // the manager
  // Destroyed by hand while the fixture is still alive, so that the fake can be asked what was
  // left open.
  svc_.reset();
  EXPECT_EQ(fake_.services.OpenHandles(), 0u);
  EXPECT_EQ(fake_.services.LoadedLibraries(), 0);
}

TEST_F(SvcManager, ConstructionFailuresRaiseAndReleaseWhatWasAcquired) {
  struct Case {
    const char* what;
    std::function<void(os::FakeOs&)> arrange;
    const char16_t* message;
  } cases[] = {
      {"no library", [](os::FakeOs& f) { f.services.library_missing = true; },
       u"Can not obtain Advapi32 handle"},
      {"manager denied", [](os::FakeOs& f) { f.services.manager_denied = true; },
       u"Can not open Service Control Manager"},
      {"manager call fails",
       [](os::FakeOs& f) { f.faults.FailCall("OpenSCManagerA", os::kErrorNotEnoughMemory); },
       u"Can not open Service Control Manager"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::FakeOs fake;
    // The fault has to be in place before the object is made, since the constructor does all the
    // work under test.
    c.arrange(fake);
    // Raised gives the message of the error, or an empty text when none is thrown, so a
    // constructor that wrongly succeeds fails this comparison too.
    EXPECT_EQ(Raised([&] { TbtSvcMan svc(fake.os); }), c.message);
    EXPECT_EQ(fake.services.LoadedLibraries(), 0);
    EXPECT_EQ(fake.services.OpenHandles(), 0u);
  }
}

TEST_F(SvcManager, EveryEntryPointIsRequiredAndAllAreResolvedBeforeAnyIsTested) {
  for (const char* missing : kEntryPoints) {
    SCOPED_TRACE(missing);
    os::FakeOs fake;
    fake.services.missing_entry_points = {missing};
    EXPECT_EQ(Raised([&] { TbtSvcMan svc(fake.os); }),
              u"Can not obtain an Advapi32 function entry point");
    EXPECT_EQ(fake.services.LoadedLibraries(), 0);
    // The full count is expected even when the first name is the missing one: the lookups all run
    // before any result is tested. The whole log is compared, so a further call, such as
    // OpenSCManagerA, would show as a difference. Freeing the library does not appear in the log,
    // which is why LoadedLibraries is checked separately.
    const std::vector<std::string> resolves(12, "GetProcAddress");
    std::vector<std::string> expected{"LoadLibraryA"};
    expected.insert(expected.end(), resolves.begin(), resolves.end());
    EXPECT_EQ(fake.faults.calls(), expected);  // the manager is not opened
  }
}

TEST_F(SvcManager, OutsideTheNtFamilyNothingIsLoadedAndEveryOperationDoesNothing) {
  fake_.system.nt_platform = false;
  Installed(os::kServiceRunning);
  // Empties the call log, so that whatever is found in it later comes from TbtSvcMan.
  fake_.faults.Clear();
  TbtSvcMan& svc = Make();
  EXPECT_FALSE(svc.Available());
  EXPECT_EQ(fake_.services.LoadedLibraries(), 0);
  EXPECT_TRUE(fake_.faults.calls().empty());

  // The two sevens, and the 99 below, are marks: the calls have to leave the caller's buffer and
  // record untouched, not clear them.
  std::vector<uint8_t> config{7, 7};
  os::ServiceStatus status;
  status.current_state = 99;
  EXPECT_EQ(Raised([&] {
              svc.RegisterService("Other", "Other", "C:\\o.exe", ssAutomatic);
              svc.UnregisterService("VexoraSvc");
              EXPECT_EQ(svc.GetServiceConfig("VexoraSvc", config), 0u);
              EXPECT_FALSE(svc.GetServiceStatus("VexoraSvc", status));
              // On the NT family a name that cannot be opened raises an error. Here even a missing
              // service just gives false.
              EXPECT_FALSE(svc.LaunchService("Missing", {}));
              EXPECT_FALSE(svc.StopService("VexoraSvc"));
              EXPECT_FALSE(svc.PauseService("VexoraSvc"));
              EXPECT_FALSE(svc.ContinueService("VexoraSvc"));
            }),
            u"");
  EXPECT_EQ(config, (std::vector<uint8_t>{7, 7}));
  EXPECT_EQ(status.current_state, 99u);
  EXPECT_TRUE(fake_.faults.calls().empty());
  EXPECT_EQ(State(), os::kServiceRunning);
  EXPECT_EQ(fake_.services.Find("Other"), nullptr);
  EXPECT_TRUE(fake_.clock.sleeps.empty());
}

// --- Registering and removing -------------------------------------------------------------

TEST_F(SvcManager, RegisterServiceCreatesAnOwnProcessServiceWithTheMappedStartType) {
  struct Case {
    TServiceStartType start;
    const char* registry_start;
  } cases[] = {{ssDemand, "3"}, {ssAutomatic, "2"}};
  for (const Case& c : cases) {
    os::FakeOs fake;
    TbtSvcMan svc(fake.os);
    svc.RegisterService("VexoraSvc", "Vexora", "\"C:\\Vexora\\Vexora.exe\"", c.start);
    // The fake keeps the registration as registry values in decimal text: the type "16" is 0x10, a
    // service in a process of its own, and the start values are 2 for automatic and 3 for on
    // demand.
    const Ansi key = Key("VexoraSvc");
    EXPECT_EQ(fake.registry.Value(key, "ImagePath"), "\"C:\\Vexora\\Vexora.exe\"");
    EXPECT_EQ(fake.registry.Value(key, "DisplayName"), "Vexora");
    EXPECT_EQ(fake.registry.Value(key, "Start"), c.registry_start);
    EXPECT_EQ(fake.registry.Value(key, "Type"), "16");
    EXPECT_EQ(fake.services.Find("VexoraSvc")->status.current_state, os::kServiceStopped);
    EXPECT_EQ(fake.services.OpenHandles(), 1u);  // the new service's handle is closed
  }
}

TEST_F(SvcManager, RegisteringATakenNameRaisesAndLeavesTheServiceAsItWas) {
  TbtSvcMan& svc = Make();
  svc.RegisterService("VexoraSvc", "Vexora", "C:\\First.exe", ssDemand);
  EXPECT_EQ(
      Raised([&] { svc.RegisterService("VexoraSvc", "Vexora 2", "C:\\Second.exe", ssAutomatic); }),
      u"Can not register service: VexoraSvc");
  EXPECT_EQ(fake_.registry.Value(Key("VexoraSvc"), "ImagePath"), "C:\\First.exe");
  // The refused call asked for an automatic start, which would have written "2". The "3" is still
  // that of the first registration.
  EXPECT_EQ(fake_.registry.Value(Key("VexoraSvc"), "Start"), "3");
  EXPECT_EQ(fake_.services.OpenHandles(), 1u);
}

TEST_F(SvcManager, UnregisterServiceRemovesAStoppedServiceAndMarksARunningOne) {
  TbtSvcMan& svc = Make();
  Installed();
  svc.UnregisterService("VexoraSvc");
  EXPECT_EQ(fake_.services.Find("VexoraSvc"), nullptr);
  EXPECT_FALSE(fake_.registry.KeyExists(Key("VexoraSvc")));

  Installed(os::kServiceRunning);
  svc.UnregisterService("VexoraSvc");  // success: the system deletes it once it stops
  ASSERT_NE(fake_.services.Find("VexoraSvc"), nullptr);
  // A marked service keeps its entry and its name until it stops, so registering the same name
  // again is refused in between.
  EXPECT_TRUE(fake_.services.Find("VexoraSvc")->marked_for_delete);
  EXPECT_EQ(Raised([&] { svc.RegisterService("VexoraSvc", "Vexora", "C:\\V.exe", ssDemand); }),
            u"Can not register service: VexoraSvc");
  // The stop completes the deletion. The result is still true, although the service can no longer
  // be found once the call returns.
  EXPECT_TRUE(svc.StopService("VexoraSvc"));
  EXPECT_EQ(fake_.services.Find("VexoraSvc"), nullptr);
  EXPECT_FALSE(fake_.registry.KeyExists(Key("VexoraSvc")));
  EXPECT_EQ(fake_.services.OpenHandles(), 1u);
}

TEST_F(SvcManager, UnregisterServiceNamesTheReasonForAccessDeniedAndInvalidHandle) {
  // Two codes put their name in front of the message, separated by a lone carriage return with no
  // line feed. The other codes tested give the plain message, and the number is not shown.
  struct Case {
    os::ErrorCode error;
    const char16_t* message;
  } cases[] = {
      {os::kErrorAccessDenied, u"ERROR_ACCESS_DENIED.\rCan not unregister service: VexoraSvc"},
      {os::kErrorInvalidHandle, u"ERROR_INVALID_HANDLE.\rCan not unregister service: VexoraSvc"},
      {os::kErrorServiceMarkedForDelete, u"Can not unregister service: VexoraSvc"},
      {os::kErrorNotEnoughMemory, u"Can not unregister service: VexoraSvc"},
  };
  TbtSvcMan& svc = Make();
  Installed();
  for (const Case& c : cases) {
    // An injected failure is used up by the call it hits, so each round sets its own. The service
    // survives them all, as the check after the loop shows.
    fake_.faults.FailCall("DeleteService", c.error);
    EXPECT_EQ(Raised([&] { svc.UnregisterService("VexoraSvc"); }), c.message);
    // The service was opened before the deletion failed, so its handle has to be closed on the
    // error path as well.
    EXPECT_EQ(fake_.services.OpenHandles(), 1u);
  }
  EXPECT_NE(fake_.services.Find("VexoraSvc"), nullptr);
  // The system's own reason, not an injected one: a service already marked for deletion.
  Installed(os::kServiceRunning);
  svc.UnregisterService("VexoraSvc");
  EXPECT_EQ(Raised([&] { svc.UnregisterService("VexoraSvc"); }),
            u"Can not unregister service: VexoraSvc");
}

// RegisterService is left out because it creates a service and does not open an existing one.
TEST_F(SvcManager, EveryOperationButRegisterRaisesForAServiceItCannotOpen) {
  TbtSvcMan& svc = Make();
  // Gives a service that exists but cannot be opened, next to "Missing", which does not exist.
  // Both raise the same message, so the caller cannot tell the two reasons apart.
  Installed(os::kServiceRunning).denied = true;
  std::vector<uint8_t> config;
  os::ServiceStatus status;
  const std::pair<const char*, std::function<void(const Ansi&)>> ops[] = {
      {"UnregisterService", [&](const Ansi& n) { svc.UnregisterService(n); }},
      {"GetServiceConfig", [&](const Ansi& n) { svc.GetServiceConfig(n, config); }},
      {"GetServiceStatus", [&](const Ansi& n) { svc.GetServiceStatus(n, status); }},
      {"LaunchService", [&](const Ansi& n) { svc.LaunchService(n, {}); }},
      {"StopService", [&](const Ansi& n) { svc.StopService(n); }},
      {"PauseService", [&](const Ansi& n) { svc.PauseService(n); }},
      {"ContinueService", [&](const Ansi& n) { svc.ContinueService(n); }},
  };
  for (const auto& [what, op] : ops) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Raised([&] { op("Missing"); }), u"Can not access service: Missing");
    EXPECT_EQ(Raised([&] { op("VexoraSvc"); }), u"Can not access service: VexoraSvc");
    // The name is ANSI text and shows as the user's code page reads it.
    EXPECT_EQ(Raised([&] { op("Sv\xE9"); }), u"Can not access service: Sv\u00E9");
    EXPECT_EQ(fake_.services.OpenHandles(), 1u);
  }
  EXPECT_EQ(State(), os::kServiceRunning);
  // The error comes from opening the service, before any request is sent, so no wait begins and
  // the service keeps running.
  EXPECT_TRUE(fake_.clock.sleeps.empty());
}

// --- Reading ----------------------------------------------------------------------------------

TEST_F(SvcManager, GetServiceConfigHandsTheCallerTheSystemsBlock) {
  TbtSvcMan& svc = Make();
  svc.RegisterService("VexoraSvc", "Vexora", "C:\\Vexora\\Vexora.exe", ssAutomatic);
  std::vector<uint8_t> config;
  const uint32_t size = svc.GetServiceConfig("VexoraSvc", config);
  // The block is larger than its fixed part because the strings follow it in the same buffer. The
  // pointers read below lead into config, so they hold only while that vector is neither resized
  // nor destroyed.
  ASSERT_GT(size, sizeof(os::QueryServiceConfigBlock));
  ASSERT_EQ(config.size(), size);
  const auto* block = reinterpret_cast<const os::QueryServiceConfigBlock*>(config.data());
  EXPECT_EQ(block->service_type, os::kServiceWin32OwnProcess);
  EXPECT_EQ(block->start_type, os::kServiceAutoStart);
  EXPECT_EQ(block->error_control, os::kServiceErrorNormal);
  EXPECT_STREQ(block->binary_path_name, "C:\\Vexora\\Vexora.exe");
  EXPECT_STREQ(block->display_name, "Vexora");
  EXPECT_STREQ(block->service_start_name, "LocalSystem");
  EXPECT_EQ(fake_.services.OpenHandles(), 1u);

  // A size the system cannot tell gives no block.
  fake_.faults.FailCall("QueryServiceConfigA", os::kErrorAccessDenied);
  EXPECT_EQ(svc.GetServiceConfig("VexoraSvc", config), 0u);
  // The block from the earlier call is still in config at this point and has to be cleared, so
  // that a caller never takes old data for the answer.
  EXPECT_TRUE(config.empty());
}

TEST_F(SvcManager, GetServiceStatusReportsWhetherTheReadSucceeded) {
  TbtSvcMan& svc = Make();
  Installed(os::kServiceRunning);
  os::ServiceStatus status;
  EXPECT_TRUE(svc.GetServiceStatus("VexoraSvc", status));
  EXPECT_EQ(status.current_state, os::kServiceRunning);
  EXPECT_EQ(status.service_type, os::kServiceWin32OwnProcess);
  fake_.faults.FailCall("QueryServiceStatus", os::kErrorAccessDenied);
  // The handle is closed after a failed read too. The content of status is not checked here: the
  // return value is what tells a caller whether to use it.
  EXPECT_FALSE(svc.GetServiceStatus("VexoraSvc", status));
  EXPECT_EQ(fake_.services.OpenHandles(), 1u);
}

// --- Requests and waits -------------------------------------------------------------------

TEST_F(SvcManager, LaunchServicePassesTheArgumentsInOrderAndNoVectorForNone) {
  TbtSvcMan& svc = Make();
  FakeService& s = Installed();
  EXPECT_TRUE(svc.LaunchService("VexoraSvc", {}));
  // Needed between the two launches, because a service that is already running refuses to start.
  EXPECT_TRUE(svc.StopService("VexoraSvc"));
  EXPECT_TRUE(svc.LaunchService("VexoraSvc", {"-a", "", "two words"}));
  ASSERT_EQ(s.starts.size(), 2u);
  // With no arguments the system gets a count of 0 and no vector at all. In the second start the
  // empty string counts as an argument of its own, which makes 3.
  EXPECT_EQ(s.starts[0].argc, 0u);
  EXPECT_FALSE(s.starts[0].has_vector);
  EXPECT_EQ(s.starts[1].argc, 3u);
  EXPECT_EQ(s.starts[1].args, (std::vector<Ansi>{"-a", "", "two words"}));
  EXPECT_EQ(fake_.services.OpenHandles(), 1u);
}

TEST_F(SvcManager, RefusedRequestsAreFalseAtOnceWithoutWaiting) {
  struct Case {
    const char* what;
    uint32_t state;
    std::function<bool(TbtSvcMan&)> op;
  } cases[] = {
      {"stop a stopped service", os::kServiceStopped,
       [](TbtSvcMan& m) { return m.StopService("VexoraSvc"); }},
      {"launch a running service", os::kServiceRunning,
       [](TbtSvcMan& m) { return m.LaunchService("VexoraSvc", {"x"}); }},
      {"pause a stopped service", os::kServiceStopped,
       [](TbtSvcMan& m) { return m.PauseService("VexoraSvc"); }},
      {"continue a stopped service", os::kServiceStopped,
       [](TbtSvcMan& m) { return m.ContinueService("VexoraSvc"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::FakeOs fake;
    FakeService& s = fake.services.Install("VexoraSvc", "Vexora", "C:\\V.exe", c.state);
    TbtSvcMan svc(fake.os);
    // Drops the calls made by the constructor, so that the count of 3 below covers the refused
    // operation alone.
    fake.faults.Clear();
    EXPECT_FALSE(c.op(svc));
    EXPECT_TRUE(fake.clock.sleeps.empty());
    EXPECT_TRUE(s.starts.empty());
    EXPECT_EQ(s.status.current_state, c.state);
    // Open, the refused request, close: no status poll.
    EXPECT_EQ(fake.faults.calls().size(), 3u);
    EXPECT_EQ(fake.services.OpenHandles(), 1u);
  }
}

// What the service does after the request, and what the waiting caller sees: the sleeps it
// makes and its result.
struct WaitCase {
  const char* what;
  // A step gives the milliseconds since the request and the state from then on, followed where
  // needed by the check point and the wait hint.
  StatusScript script;
  // One entry for each poll after the first read, in milliseconds. The pause is a tenth of the
  // wait hint, held between 1000 and 10000: a hint of 30000 gives 3000, one of 2000 gives 1000 and
  // not 200, and one of 400000 gives 10000 and not 40000.
  std::vector<uint32_t> sleeps;
  // Also the result expected from LaunchService: true only if the running state was read before
  // the wait was given up.
  bool reached;
};

std::vector<uint32_t> Polls(size_t count, uint32_t ms) {
  return std::vector<uint32_t>(count, ms);
}

// A wait ends when more time than the hint has passed without progress; exactly the hint is not
// enough. With 2000 the polls come at 1000, 2000 and 3000 ms, and the third gives up; with 30000
// it is the eleventh, at 33000. A rising check point starts the count anew: in the case where
// progress stops, the change made at 1500 ms is seen by the poll at 2000, so the polls at 3000 and
// 4000 go on and the one at 5000 ends the wait.
const WaitCase kStartWaits[] = {
    {"running at the first read", {{0, os::kServiceRunning}}, {}, true},
    {"hint 0, no progress: one poll after 1000 ms",
     Reaches(os::kServiceStartPending, os::kServiceRunning, 60000, 0),
     {1000},
     false},
    {"hint 2000, no progress: given up at the first poll past 2000 ms",
     Reaches(os::kServiceStartPending, os::kServiceRunning, 60000, 2000), Polls(3, 1000), false},
    {"hint 30000, no progress: polls every 3000 ms until past 30000 ms",
     Reaches(os::kServiceStartPending, os::kServiceRunning, 600000, 30000), Polls(11, 3000), false},
    {"hint 30000, running after 9000 ms",
     Reaches(os::kServiceStartPending, os::kServiceRunning, 9000, 30000), Polls(3, 3000), true},
    {"hint 2000, rising check point: waited for until running",
     Reaches(os::kServiceStartPending, os::kServiceRunning, 12000, 2000, 1000), Polls(12, 1000),
     true},
    {"progress stops: given up 2000 ms after the last progress",
     {{0, os::kServiceStartPending, 0, 2000},
      {1500, os::kServiceStartPending, 1, 2000},
      {60000, os::kServiceRunning}},
     Polls(5, 1000),
     false},
    {"hint 50000 polls every 5000 ms",
     Reaches(os::kServiceStartPending, os::kServiceRunning, 12000, 50000), Polls(3, 5000), true},
    {"hint above 100 s polls every 10000 ms",
     Reaches(os::kServiceStartPending, os::kServiceRunning, 25000, 400000), Polls(3, 10000), true},
    {"stops while starting: given up at the next poll",
     {{0, os::kServiceStartPending, 0, 1500}, {500, os::kServiceStopped, 0, 0, 1066}},
     {1000},
     false},
};

TEST_F(SvcManager, LaunchServiceWaitsWhileTheServiceMakesProgress) {
  // The second start lies 4096 ms before the 32-bit tick count returns to 0. After 5000 ms the
  // tick reads 904, and only an unsigned difference from the start still gives 5000; comparing
  // with a precomputed end tick would go wrong here. The sleeps have to be the same from both
  // starts.
  for (uint32_t start_tick : {100000u, 0xFFFFF000u}) {  // also across the tick count's wrap
    for (const WaitCase& c : kStartWaits) {
      SCOPED_TRACE(std::string(c.what) + " from tick " + std::to_string(start_tick));
      os::FakeOs fake;
      fake.clock.tick = start_tick;
      FakeService& s = fake.services.Install("VexoraSvc", "Vexora", "C:\\V.exe");
      // The script has to be in place before the launch, since the start request sets it going.
      s.on_start = c.script;
      TbtSvcMan svc(fake.os);
      EXPECT_EQ(svc.LaunchService("VexoraSvc", {}), c.reached);
      EXPECT_EQ(fake.clock.sleeps, c.sleeps);
      EXPECT_EQ(fake.services.OpenHandles(), 1u);
    }
  }
}

TEST_F(SvcManager, StopPauseAndContinueWaitForTheirStates) {
  struct Case {
    const char* what;
    std::function<bool(TbtSvcMan&)> op;
    // Points to the member of FakeService that holds the script for this request, so that one loop
    // can fill on_stop, on_pause or on_continue.
    StatusScript FakeService::*script;
    uint32_t pending, wanted;
  } cases[] = {
      {"stop", [](TbtSvcMan& m) { return m.StopService("VexoraSvc"); }, &FakeService::on_stop,
       os::kServiceStopPending, os::kServiceStopped},
      {"pause", [](TbtSvcMan& m) { return m.PauseService("VexoraSvc"); }, &FakeService::on_pause,
       os::kServicePausePending, os::kServicePaused},
      {"continue", [](TbtSvcMan& m) { return m.ContinueService("VexoraSvc"); },
       &FakeService::on_continue, os::kServiceContinuePending, os::kServiceRunning},
  };
  for (const Case& c : cases) {
    for (bool arrives : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (arrives ? " arrives" : " stalls"));
      os::FakeOs fake;
      // Only a paused service can be continued. Stop and pause need one that runs, or the request
      // would be refused without a wait.
      const uint32_t from =
          c.wanted == os::kServiceRunning ? os::kServicePaused : os::kServiceRunning;
      FakeService& s = fake.services.Install("VexoraSvc", "Vexora", "C:\\V.exe", from);
      // A hint of 20000 gives polls every 2000 ms. Arrival after 4000 ms is seen by the second,
      // while a stalled service is given up at the eleventh, after 22000 ms.
      s.*c.script = Reaches(c.pending, c.wanted, arrives ? 4000 : 600000, 20000);
      TbtSvcMan svc(fake.os);
      EXPECT_EQ(c.op(svc), arrives);
      EXPECT_EQ(fake.clock.sleeps, arrives ? Polls(2, 2000) : Polls(11, 2000));
      // Giving up changes nothing in the service: it is left in its pending state.
      EXPECT_EQ(s.status.current_state, arrives ? c.wanted : c.pending);
      EXPECT_EQ(fake.services.OpenHandles(), 1u);
    }
  }
}

TEST_F(SvcManager, AFailedReadEndsTheWaitAndTheLastGoodReadDecides) {
  struct Case {
    const char* what;
    StatusScript script;
    // Counts calls of QueryServiceStatus from the moment the fault is set.
    int failing_read;  // 1: the read right after the request
    size_t sleeps;
  } cases[] = {
      {"first read", {{0, os::kServiceRunning}}, 1, 0},
      {"second read", Reaches(os::kServiceStartPending, os::kServiceRunning, 1000, 30000), 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::FakeOs fake;
    FakeService& s = fake.services.Install("VexoraSvc", "Vexora", "C:\\V.exe");
    s.on_start = c.script;
    TbtSvcMan svc(fake.os);
    // In the second case the service is running after 1000 ms, but the next poll comes at 3000 and
    // fails. The last state read is still the pending one, so the launch gives false after one
    // sleep.
    fake.faults.FailCall("QueryServiceStatus", os::kErrorAccessDenied, c.failing_read);
    EXPECT_FALSE(svc.LaunchService("VexoraSvc", {}));  // running by then, but never read so
    EXPECT_EQ(fake.clock.sleeps.size(), c.sleeps);
    EXPECT_EQ(s.status.current_state, os::kServiceRunning);
    EXPECT_EQ(fake.services.OpenHandles(), 1u);
  }
  // A stop request fills the record itself: a failed first read keeps what it said.
  os::FakeOs fake;
  fake.services.Install("VexoraSvc", "Vexora", "C:\\V.exe", os::kServiceRunning);
  TbtSvcMan svc(fake.os);
  fake.faults.FailCall("QueryServiceStatus", os::kErrorAccessDenied);
  // ControlService hands back the status along with the request, and it already said stopped. A
  // start request returns no status, which is why the same failure makes a launch give false.
  EXPECT_TRUE(svc.StopService("VexoraSvc"));
}

TEST_F(SvcManager, PauseAndContinueARunningService) {
  TbtSvcMan& svc = Make();
  Installed(os::kServiceRunning);
  EXPECT_TRUE(svc.PauseService("VexoraSvc"));
  EXPECT_EQ(State(), os::kServicePaused);
  EXPECT_TRUE(svc.ContinueService("VexoraSvc"));
  EXPECT_EQ(State(), os::kServiceRunning);
  // The fake lists the controls it received in order; exactly one of each shows that neither
  // request was repeated.
  EXPECT_EQ(fake_.services.Find("VexoraSvc")->controls,
            (std::vector<uint32_t>{os::kServiceControlPause, os::kServiceControlContinue}));
  // A service that does not accept pausing refuses at once.
  fake_.services.Find("VexoraSvc")->controls_accepted = 1;
  EXPECT_FALSE(svc.PauseService("VexoraSvc"));
  EXPECT_EQ(State(), os::kServiceRunning);
}

}  // namespace
}  // namespace vx
