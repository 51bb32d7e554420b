// The fake machine's running processes: what the replacement of a running program relies on.
#include <gtest/gtest.h>

#include "os/fake/fake_os.h"
#include "unit/headless_app.h"

namespace vx::os {
namespace {

constexpr const char* kServer = "C:\\Program Files\\Vexora Suite\\Vexora.exe";
constexpr const char* kAdmin = "C:\\Program Files\\Vexora Suite Admin\\VexoraAdmin.exe";

// Each test gets a fresh machine holding both program files; app is the message loop that the
// waits keep pumping, and it counts the pumps.
class RunningProcesses : public testing::Test {
 protected:
  RunningProcesses() {
    fake.files.AddFile(kServer, "server");
    fake.files.AddFile(kAdmin, "admin");
  }
  FakeOs fake;
  test::HeadlessApp app;
};

// A lookup returns one process, the earliest started of that path, so ending a program with
// several instances takes repeated lookups until none is found. The administration process starts
// first to show that start order alone does not decide.
TEST_F(RunningProcesses, FirstProcessOfThePathIgnoringCase) {
  const uint32_t admin = fake.processes.Start(kAdmin);
  const uint32_t first = fake.processes.Start(kServer);
  const uint32_t second = fake.processes.Start(kServer);

  auto found = fake.processes.FindByProgramFile("c:\\PROGRAM FILES\\vexora suite\\VEXORA.EXE");
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->Terminate(0));
  EXPECT_FALSE(fake.processes.process(first).running);
  EXPECT_TRUE(fake.processes.process(second).running);
  EXPECT_TRUE(fake.processes.process(admin).running);
  // The other instance still holds the file; it is found next.
  EXPECT_EQ(fake.files.DeleteFile(kServer), kErrorAccessDenied);
  found = fake.processes.FindByProgramFile(kServer);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->Terminate(0));
  EXPECT_FALSE(fake.processes.process(second).running);
  EXPECT_FALSE(fake.processes.FindByProgramFile(kServer));
  EXPECT_EQ(fake.files.DeleteFile(kServer), kErrorSuccess);
}

TEST_F(RunningProcesses, FileHeldByAnotherProgramIsNoProcess) {
  fake.files.Hold(kServer, kErrorSharingViolation);
  EXPECT_FALSE(fake.processes.FindByProgramFile(kServer));
  fake.processes.Start("C:\\Program Files\\Vexora Suite\\Vexora.exe.bak");
  EXPECT_FALSE(fake.processes.FindByProgramFile(kServer));
}

// The icons go before the termination because they can no longer be removed once the process has
// ended.
TEST_F(RunningProcesses, IconsRemovedThenTerminatedAndTheFileFreed) {
  const uint32_t id = fake.processes.Start(kServer, {1, 2});
  EXPECT_EQ(fake.files.DeleteFile(kServer), kErrorAccessDenied);
  auto found = fake.processes.FindByProgramFile(kServer);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->RemoveTrayIcons(), 2);
  EXPECT_TRUE(fake.processes.process(id).tray_icons.empty());
  EXPECT_TRUE(found->Terminate(0));
  EXPECT_TRUE(found->WaitForEnd(app, RunningProcess::kNoLimit));
  EXPECT_EQ(fake.processes.process(id).exit_code, 0u);
  EXPECT_EQ(fake.files.DeleteFile(kServer), kErrorSuccess);
  // An ended process cannot be terminated again; its wait returns at once.
  EXPECT_FALSE(found->Terminate(0));
  // An unchanged clock proves that the second wait did not sleep.
  const uint32_t before = fake.clock.tick;
  EXPECT_TRUE(found->WaitForEnd(app, 1000));
  EXPECT_EQ(fake.clock.tick, before);
}

// After the end RemoveTrayIcons returns 0 and icon 5 stays, so a caller that terminates first
// leaves a stale icon behind.
TEST_F(RunningProcesses, IconsOfAnEndedProcessStayInTheNotificationArea) {
  const uint32_t id = fake.processes.Start(kServer, {5});
  auto found = fake.processes.FindByProgramFile(kServer);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->Terminate(0));
  EXPECT_EQ(found->RemoveTrayIcons(), 0);
  EXPECT_EQ(fake.processes.process(id).tray_icons, std::vector<uint32_t>{5});
}

// A refused termination leaves the process running and its file locked. The wait gives up after
// exactly 2000 ms and pumps messages at least once per 50 ms on average, here 40 times or more.
TEST_F(RunningProcesses, RefusedTerminationAndTheBoundedWait) {
  const uint32_t id = fake.processes.Start(kServer);
  fake.processes.process(id).refuse_termination = true;
  auto found = fake.processes.FindByProgramFile(kServer);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->Terminate(0));
  const uint32_t before = fake.clock.tick;
  EXPECT_FALSE(found->WaitForEnd(app, 2000));
  EXPECT_EQ(fake.clock.tick - before, 2000u);
  EXPECT_GE(app.message_pumps, 2000 / 50);
  EXPECT_TRUE(fake.processes.process(id).running);
  EXPECT_EQ(fake.files.DeleteFile(kServer), kErrorAccessDenied);
  // On Windows this wait would never return.
  EXPECT_THROW(found->WaitForEnd(app, RunningProcess::kNoLimit), WaitsForever);
}

// A successful Terminate only begins the end here: the file stays locked for 3000 ms. The first
// wait uses up 1000 of them and returns false, the second lasts the remaining 2000, and the exit
// code is the 7 given to Terminate.
TEST_F(RunningProcesses, ProcessThatTakesTimeToEnd) {
  const uint32_t id = fake.processes.Start(kServer);
  fake.processes.process(id).end_delay_ms = 3000;
  auto found = fake.processes.FindByProgramFile(kServer);
  ASSERT_TRUE(found);
  const uint32_t before = fake.clock.tick;
  EXPECT_TRUE(found->Terminate(7));
  EXPECT_FALSE(found->WaitForEnd(app, 1000));
  EXPECT_EQ(fake.files.DeleteFile(kServer), kErrorAccessDenied);
  const int pumps = app.message_pumps;
  EXPECT_TRUE(found->WaitForEnd(app, RunningProcess::kNoLimit));
  EXPECT_EQ(fake.clock.tick - before, 3000u);
  EXPECT_GT(app.message_pumps, pumps);
  EXPECT_EQ(fake.processes.process(id).exit_code, 7u);
  EXPECT_EQ(fake.files.DeleteFile(kServer), kErrorSuccess);
}

TEST_F(RunningProcesses, ProcessEndingMeanwhileEndsTheWait) {
  const uint32_t id = fake.processes.Start(kServer);
  auto found = fake.processes.FindByProgramFile(kServer);
  ASSERT_TRUE(found);
  // The process ends from inside the wait's own sleep, without Terminate, and the wait still has
  // to notice it and report true.
  fake.clock.on_sleep.push_back([&](uint32_t) { fake.processes.End(id, 1); });
  EXPECT_TRUE(found->WaitForEnd(app, 5000));
  EXPECT_EQ(fake.files.DeleteFile(kServer), kErrorSuccess);
}

TEST_F(RunningProcesses, EachCallFailsAsWindowsWould) {
  // Each row fails the nth call of one function and lists what the three steps then report. With
  // the second icon call failing, one icon is removed and 2 - 1 = 1 remains, yet the termination
  // still succeeds. A refused termination lets the wait run out, while a failed wait returns false
  // although Terminate succeeded.
  struct Case {
    const char* call;
    int nth;
    int icons_removed;
    bool terminated;
    bool ended;
  } cases[] = {
      {"Shell_NotifyIcon", 2, 1, true, true},
      {"TerminateProcess", 1, 2, false, false},
      {"MsgWaitForMultipleObjects", 1, 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    FakeOs machine;
    machine.files.AddFile(kServer, "server");
    const uint32_t id = machine.processes.Start(kServer, {1, 2});
    machine.faults.FailCall(c.call, kErrorAccessDenied, c.nth);
    auto found = machine.processes.FindByProgramFile(kServer);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->RemoveTrayIcons(), c.icons_removed);
    EXPECT_EQ(machine.processes.process(id).tray_icons.size(), size_t{2} - c.icons_removed);
    EXPECT_EQ(found->Terminate(0), c.terminated);
    EXPECT_EQ(found->WaitForEnd(app, 1000), c.ended);
  }
  FakeOs machine;
  machine.files.AddFile(kServer, "server");
  machine.processes.Start(kServer);
  // To the caller a failed snapshot looks the same as no running process. The fault is used up by
  // one call, so the second lookup finds the process.
  machine.faults.FailCall("CreateToolhelp32Snapshot", kErrorAccessDenied);
  EXPECT_FALSE(machine.processes.FindByProgramFile(kServer));
  EXPECT_TRUE(machine.processes.FindByProgramFile(kServer));
}

}  // namespace
}  // namespace vx::os
