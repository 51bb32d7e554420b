/*
 * Plays the Windows service control manager on the fake machine. A loaded library object forwards
 * its entry points to FakeServiceControl, where a service call first runs Refresh to catch up with
 * the clock, then asks the fault plan, then checks its arguments, and only then changes anything.
 * State changes follow scripts: Begin starts one and Advance applies the steps that have fallen
 * due. Handles refer to services by lower-cased name, and Refresh keeps a service as long as one
 * of them is open. Failures go through Fail, which records the error that LastError reports;
 * success leaves the earlier error in place.
 */
#include "os/fake/fake_services.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vx::os {
namespace {

constexpr ErrorCode kErrorNoAccess = 998;
constexpr ErrorCode kErrorMoreData = 234;
constexpr ErrorCode kErrorServiceDatabaseLocked = 1055;
constexpr ErrorCode kErrorInvalidServiceLock = 1071;

// Bits of a mask, tested singly by EnumServicesStatusA; both together, 3, list all services.
enum : uint32_t {
  kServiceActive = 1,
  kServiceInactive = 2,
};

// Makes the key of services_, so names compare without regard to the case of A-Z and other bytes
// must match exactly.
Ansi LowerAscii(std::string_view s) {
  Ansi out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Treats a null pointer and an empty string alike, for parameters a caller may leave out in either
// way.
bool Empty(const char* s) {
  return s == nullptr || *s == '\0';
}

// Copies `text` with its terminating zero to `*at` and moves `*at` past it.
char* Put(char*& at, const Ansi& text) {
  char* start = at;
  // The length comes from size(), so zeros inside the text are copied too. There is no bounds
  // check here: the caller must have counted the text and its zero in the buffer size.
  std::memcpy(at, text.c_str(), text.size() + 1);
  at += text.size() + 1;
  return start;
}

}  // namespace

StatusScript Reaches(uint32_t pending, uint32_t final_state, uint32_t after_ms, uint32_t wait_hint,
                     uint32_t check_point_every_ms) {
  // The step at 0 is applied as soon as Begin runs. Steps must be added in order of time, because
  // Advance stops at the first one not yet due.
  StatusScript script{{0, pending, 0, wait_hint}};
  if (check_point_every_ms > 0) {
    uint32_t point = 0;
    // With after_ms 1000 and a check point every 300, steps at 300, 600 and 900 carry points 1, 2
    // and 3, and the final state follows at 1000. With after_ms 900 the step at 900 is left out,
    // as the final state takes that moment.
    for (uint32_t at = check_point_every_ms; at < after_ms; at += check_point_every_ms)
      script.push_back({at, pending, ++point, wait_hint});
  }
  script.push_back({after_ms, final_state});
  return script;
}

// The loaded "advapi32.dll": its entry points call into the fake machine's service database.
class FakeServiceLibrary : public ServiceLibrary {
 public:
  // Keeps loaded_ equal to the number of library objects alive. The destructor writes to the
  // control object too, so that object must outlive the library.
  explicit FakeServiceLibrary(FakeServiceControl& control) : control_(control) {
    ++control_.loaded_;
  }
  ~FakeServiceLibrary() override { --control_.loaded_; }

  bool Resolve(const char* name) override {
    if (!control_.Allowed("GetProcAddress")) return false;
    const std::string entry(name ? name : "");
    // An entry point fails either because it was listed as missing or because it is not one of
    // kServiceEntryPoints. Names are compared with their case here, unlike the library's file
    // name.
    if (control_.missing_entry_points.count(entry) ||
        std::find(std::begin(kServiceEntryPoints), std::end(kServiceEntryPoints), entry) ==
            std::end(kServiceEntryPoints))
      return control_.Fail(kErrorProcNotFound);
    return true;
  }

  ScHandle OpenSCManagerA(const char* machine, const char* database, uint32_t access) override {
    return control_.OpenSCManagerA(machine, database, access);
  }
  void* LockServiceDatabase(ScHandle manager) override {
    return control_.LockServiceDatabase(manager);
  }
  bool UnlockServiceDatabase(void* lock) override { return control_.UnlockServiceDatabase(lock); }
  ScHandle CreateServiceA(ScHandle manager, const char* name, const char* display_name,
                          uint32_t access, uint32_t service_type, uint32_t start_type,
                          uint32_t error_control, const char* binary_path, const char* group,
                          uint32_t* tag, const char* dependencies, const char* account,
                          const char* password) override {
    return control_.CreateServiceA(manager, name, display_name, access, service_type, start_type,
                                   error_control, binary_path, group, tag, dependencies, account,
                                   password);
  }
  bool CloseServiceHandle(ScHandle handle) override { return control_.CloseServiceHandle(handle); }
  ScHandle OpenServiceA(ScHandle manager, const char* name, uint32_t access) override {
    return control_.OpenServiceA(manager, name, access);
  }
  bool ControlService(ScHandle service, uint32_t control, ServiceStatus* status) override {
    return control_.ControlService(service, control, status);
  }
  bool QueryServiceStatus(ScHandle service, ServiceStatus* status) override {
    return control_.QueryServiceStatus(service, status);
  }
  bool DeleteService(ScHandle service) override { return control_.DeleteService(service); }
  bool StartServiceA(ScHandle service, uint32_t argc, const char** argv) override {
    return control_.StartServiceA(service, argc, argv);
  }
  bool EnumServicesStatusA(ScHandle manager, uint32_t type, uint32_t state, void* buffer,
                           uint32_t size, uint32_t* needed, uint32_t* returned,
                           uint32_t* resume) override {
    return control_.EnumServicesStatusA(manager, type, state, buffer, size, needed, returned,
                                        resume);
  }
  bool QueryServiceConfigA(ScHandle service, void* config, uint32_t size,
                           uint32_t* needed) override {
    return control_.QueryServiceConfigA(service, config, size, needed);
  }
  ErrorCode LastError() const override { return control_.last_error_; }

 private:
  FakeServiceControl& control_;
};

std::unique_ptr<ServiceLibrary> FakeServiceControl::LoadLibrary(const char* file) {
  if (!Allowed("LoadLibraryA")) return nullptr;
  // Only the bare file name matches, in any case of letters; a name with a directory in front
  // counts as not found.
  if (library_missing || file == nullptr || LowerAscii(file) != "advapi32.dll") {
    Fail(kErrorModNotFound);
    return nullptr;
  }
  return std::make_unique<FakeServiceLibrary>(*this);
}

FakeService& FakeServiceControl::Install(const Ansi& name, const Ansi& display_name,
                                         const Ansi& image_path, uint32_t state) {
  FakeService& s = services_[LowerAscii(name)];
  // Installing over an existing name starts from a fresh record, so nothing of the earlier
  // service's scripts, status or recorded calls remains.
  s = FakeService{};
  s.name = name;
  s.display_name = display_name;
  s.image_path = image_path;
  s.status.current_state = state;
  if (state == kServiceRunning || state == kServicePaused)
    s.status.controls_accepted = s.controls_accepted;
  // The registry gets the values the record has now. Changing the returned service afterwards does
  // not rewrite its key.
  WriteKey(s);
  return s;
}

void FakeServiceControl::CloseAllHandles() {
  // Drops every handle and the lock together. The Refresh that follows can then remove services
  // marked for deletion that only an open handle was keeping.
  handles_.clear();
  locked_ = false;
  Refresh();
}

std::vector<Ansi> FakeServiceControl::Names() {
  Refresh();
  std::vector<Ansi> names;
  for (const auto& [key, service] : services_) names.push_back(service.name);
  return names;
}

FakeService* FakeServiceControl::Find(const Ansi& name) {
  // Catches up first, so the caller sees the status for the current tick and does not get a
  // service whose removal is due.
  Refresh();
  auto it = services_.find(LowerAscii(name));
  return it == services_.end() ? nullptr : &it->second;
}

// Returns false so that a call can record its error and fail in one statement. NoHandle does the
// same for calls that return a handle.
bool FakeServiceControl::Fail(ErrorCode error) {
  last_error_ = error;
  return false;
}

ScHandle FakeServiceControl::NoHandle(ErrorCode error) {
  Fail(error);
  return 0;
}

// An injected error becomes the last error, just as a real failure would, so callers only need to
// return.
bool FakeServiceControl::Allowed(const char* call) {
  ErrorCode injected = faults_.Check(call);
  if (injected == kErrorSuccess) return true;
  return Fail(injected);
}

// Records no error, so the caller has to choose one; ServiceOf, in contrast, records
// kErrorInvalidHandle itself.
bool FakeServiceControl::IsManager(ScHandle handle) const {
  auto it = handles_.find(handle);
  return it != handles_.end() && it->second.manager;
}

FakeService* FakeServiceControl::ServiceOf(ScHandle handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || it->second.manager) {
    Fail(kErrorInvalidHandle);
    return nullptr;
  }
  // The entry is there for a service handle, because Refresh does not erase a service while a
  // handle names it; at() would throw otherwise.
  return &services_.at(it->second.service);
}

ScHandle FakeServiceControl::NewHandle(bool manager, const Ansi& service) {
  ScHandle h = next_handle_;
  // Numbers move on and are not taken back at closing, so a closed handle is not mistaken for the
  // next one opened.
  next_handle_ += 4;
  handles_[h] = Handle{manager, service};
  return h;
}

void FakeServiceControl::WriteKey(const FakeService& s) {
  const Ansi key = kServicesKey + s.name;
  registry_.SetValue(key, "ImagePath", s.image_path);
  registry_.SetValue(key, "DisplayName", s.display_name);
  // The numbers are stored as decimal text through the string overload: a start type of 3 reads
  // back as "3".
  registry_.SetValue(key, "Start", std::to_string(s.start_type));
  registry_.SetValue(key, "Type", std::to_string(s.service_type));
}

// Puts the service into the pending state and starts the script's time at the current tick.
// Controls are refused by the status until a step settles it. With an empty script the service
// simply stays pending.
void FakeServiceControl::Begin(FakeService& s, uint32_t pending, const StatusScript& script) {
  s.status.current_state = pending;
  s.status.controls_accepted = 0;
  s.status.win32_exit_code = 0;
  s.status.check_point = 0;
  s.status.wait_hint = 0;
  s.active = script;
  s.active_since = clock_.tick;
  s.next_step = 0;
  // Applies steps due at 0 now, so the caller already sees their effect. The start tick and
  // next_step must be set before this.
  Advance(s);
}

void FakeServiceControl::Advance(FakeService& s) {
  const uint32_t elapsed = clock_.tick - s.active_since;  // wraps as GetTickCount does
  // Several steps can fall due at once. With steps at 0, 300, 600, 900 and 1000 and the clock 650
  // past the start, the first three are applied in turn, the status keeps the values of the step
  // at 600, and next_step is 3.
  while (s.next_step < s.active.size() && s.active[s.next_step].after_ms <= elapsed) {
    const StatusStep& step = s.active[s.next_step++];
    s.status.current_state = step.state;
    s.status.check_point = step.check_point;
    s.status.wait_hint = step.wait_hint;
    s.status.win32_exit_code = step.win32_exit_code;
    // A service accepts controls only while running or paused; the pending states and the stopped
    // state show 0.
    const bool settled = step.state == kServiceRunning || step.state == kServicePaused;
    s.status.controls_accepted = settled ? s.controls_accepted : 0;
  }
  // An empty script is how Refresh knows that no further change is to come.
  if (s.next_step >= s.active.size()) s.active.clear();
}

void FakeServiceControl::Refresh() {
  for (auto it = services_.begin(); it != services_.end();) {
    FakeService& s = it->second;
    Advance(s);
    bool open = false;
    // Handles hold the lower-cased name, the same text as the map key, so they can be compared
    // directly.
    for (const auto& [h, handle] : handles_) open = open || handle.service == it->first;
    // A marked service goes only when no handle is open, it is stopped, and its script has run
    // out. The last test keeps a service that merely passes through the stopped state on the way
    // to another.
    if (s.marked_for_delete && !open && s.status.current_state == kServiceStopped &&
        s.active.empty()) {
      // The key goes first, since s refers into the entry that the next line erases.
      registry_.DeleteKey(kServicesKey + s.name);
      it = services_.erase(it);
    } else {
      ++it;
    }
  }
}

ScHandle FakeServiceControl::OpenSCManagerA(const char* machine, const char*, uint32_t) {
  Refresh();
  if (!Allowed("OpenSCManagerA")) return 0;
  if (!Empty(machine)) return NoHandle(kErrorInvalidName);  // only the local machine is there
  if (manager_denied) return NoHandle(kErrorAccessDenied);
  // The database name and the requested access are not looked at; a manager handle carries no
  // service name.
  return NewHandle(true, {});
}

void* FakeServiceControl::LockServiceDatabase(ScHandle manager) {
  Refresh();
  if (!Allowed("LockServiceDatabase")) return nullptr;
  if (!IsManager(manager) || locked_) {
    // A lock already taken is reported first, even when the handle is invalid as well.
    Fail(locked_ ? kErrorServiceDatabaseLocked : kErrorInvalidHandle);
    return nullptr;
  }
  locked_ = true;
  // The address serves as the token, and UnlockServiceDatabase accepts no other. It also needs the
  // lock to be held, so unlocking twice fails.
  return &lock_token_;
}

bool FakeServiceControl::UnlockServiceDatabase(void* lock) {
  Refresh();
  if (!Allowed("UnlockServiceDatabase")) return false;
  if (!locked_ || lock != &lock_token_) return Fail(kErrorInvalidServiceLock);
  locked_ = false;
  return true;
}

ScHandle FakeServiceControl::CreateServiceA(ScHandle manager, const char* name,
                                            const char* display_name, uint32_t, uint32_t type,
                                            uint32_t start_type, uint32_t error_control,
                                            const char* binary_path, const char*, uint32_t* tag,
                                            const char*, const char*, const char*) {
  Refresh();
  if (!Allowed("CreateServiceA")) return 0;
  if (!IsManager(manager)) return NoHandle(kErrorInvalidHandle);
  if (Empty(name) || std::strpbrk(name, "/\\")) return NoHandle(kErrorInvalidName);
  // Besides the plain kServiceWin32OwnProcess type, only the extra bit 0x100 is let through. A
  // caller must pass no tag pointer.
  if (Empty(binary_path) || tag != nullptr || start_type > kServiceDisabled ||
      (type & ~0x100u) != kServiceWin32OwnProcess)
    return NoHandle(kErrorInvalidParameter);
  const Ansi key = LowerAscii(name);
  auto existing = services_.find(key);
  if (existing != services_.end())
    return NoHandle(existing->second.marked_for_delete ? kErrorServiceMarkedForDelete
                                                       : kErrorServiceExists);
  const Ansi display = Empty(display_name) ? Ansi(name) : Ansi(display_name);
  for (const auto& [k, other] : services_)
    if (LowerAscii(other.display_name) == LowerAscii(display) || k == LowerAscii(display))
      return NoHandle(kErrorDuplicateServiceName);
  // All checks are done by now, so a refused call leaves neither a service nor a registry key.
  FakeService& s = services_[key];
  s.name = name;
  s.display_name = display;
  s.image_path = binary_path;
  s.service_type = type;
  s.start_type = start_type;
  s.error_control = error_control;
  s.status.service_type = type;
  WriteKey(s);
  return NewHandle(false, key);
}

bool FakeServiceControl::CloseServiceHandle(ScHandle handle) {
  Refresh();
  if (!Allowed("CloseServiceHandle")) return false;
  // Manager and service handles share one table, so either kind is closed here; closing the same
  // handle twice fails.
  if (handles_.erase(handle) == 0) return Fail(kErrorInvalidHandle);
  Refresh();  // the last handle of a service marked for deletion lets it go
  return true;
}

ScHandle FakeServiceControl::OpenServiceA(ScHandle manager, const char* name, uint32_t) {
  Refresh();
  if (!Allowed("OpenServiceA")) return 0;
  if (!IsManager(manager)) return NoHandle(kErrorInvalidHandle);
  if (Empty(name)) return NoHandle(kErrorInvalidName);
  auto it = services_.find(LowerAscii(name));
  if (it == services_.end()) return NoHandle(kErrorServiceDoesNotExist);
  if (it->second.denied) return NoHandle(kErrorAccessDenied);
  // A service marked for deletion can still be opened while it exists, and the new handle delays
  // its removal further.
  return NewHandle(false, it->first);
}

bool FakeServiceControl::ControlService(ScHandle service, uint32_t control, ServiceStatus* status) {
  Refresh();
  if (!Allowed("ControlService")) return false;
  FakeService* s = ServiceOf(service);
  if (!s) return false;
  if (!status) return Fail(kErrorNoAccess);
  const uint32_t state = s->status.current_state;
  if (state == kServiceStopped) return Fail(kErrorServiceNotActive);
  // The caller gets the status along with the failure, so it can see which change is under way.
  if (state == kServiceStartPending || state == kServiceStopPending) {
    *status = s->status;
    return Fail(kErrorServiceCannotAcceptCtrl);
  }
  const uint32_t needs =
      control == kServiceControlStop ? kServiceAcceptStop : kServiceAcceptPauseContinue;
  // Controls outside stop, pause and continue are refused, as are those the service was not set up
  // to accept. Pause and continue share one accept bit.
  if (control < kServiceControlStop || control > kServiceControlContinue ||
      !(s->controls_accepted & needs))
    return Fail(kErrorInvalidServiceControl);
  // Recorded only once accepted, so refused controls do not appear in the list.
  s->controls.push_back(control);
  switch (control) {
    case kServiceControlStop:
      Begin(*s, kServiceStopPending, s->on_stop);
      break;
    case kServiceControlPause:
      Begin(*s, kServicePausePending, s->on_pause);
      break;
    // The range check above leaves only continue for this case.
    default:
      Begin(*s, kServiceContinuePending, s->on_continue);
      break;
  }
  *status = s->status;
  return true;
}

bool FakeServiceControl::QueryServiceStatus(ScHandle service, ServiceStatus* status) {
  Refresh();
  if (!Allowed("QueryServiceStatus")) return false;
  FakeService* s = ServiceOf(service);
  if (!s) return false;
  if (!status) return Fail(kErrorNoAccess);
  *status = s->status;
  return true;
}

bool FakeServiceControl::DeleteService(ScHandle service) {
  Refresh();
  if (!Allowed("DeleteService")) return false;
  FakeService* s = ServiceOf(service);
  if (!s) return false;
  if (s->marked_for_delete) return Fail(kErrorServiceMarkedForDelete);
  // Only marks the service. A later Refresh removes it, at the earliest when the handle used here
  // has been closed.
  s->marked_for_delete = true;
  return true;
}

bool FakeServiceControl::StartServiceA(ScHandle service, uint32_t argc, const char** argv) {
  Refresh();
  if (!Allowed("StartServiceA")) return false;
  FakeService* s = ServiceOf(service);
  if (!s) return false;
  if (argc > 0 && argv == nullptr) return Fail(kErrorInvalidParameter);
  if (s->marked_for_delete) return Fail(kErrorServiceMarkedForDelete);
  if (s->start_type == kServiceDisabled) return Fail(kErrorServiceDisabled);
  // Any state but stopped counts as running, the pending ones included.
  if (s->status.current_state != kServiceStopped) return Fail(kErrorServiceAlreadyRunning);
  FakeService::StartRequest request{argc, argv != nullptr, {}};
  // Arguments are copied, with a null entry recorded as an empty string. Whether argv itself was
  // given is kept apart, since argc 0 allows both.
  for (uint32_t i = 0; i < argc; ++i) request.args.emplace_back(argv[i] ? argv[i] : "");
  s->starts.push_back(std::move(request));
  // Success means only that the start was accepted; whether the service gets to run is up to
  // on_start and shows in later status queries.
  Begin(*s, kServiceStartPending, s->on_start);
  return true;
}

bool FakeServiceControl::EnumServicesStatusA(ScHandle manager, uint32_t, uint32_t state,
                                             void* buffer, uint32_t size, uint32_t* needed,
                                             uint32_t* returned, uint32_t* resume) {
  Refresh();
  if (!Allowed("EnumServicesStatusA")) return false;
  if (!IsManager(manager)) return Fail(kErrorInvalidHandle);
  if (!needed || !returned) return Fail(kErrorNoAccess);
  if (state < kServiceActive || state > (kServiceActive | kServiceInactive))
    return Fail(kErrorInvalidParameter);
  std::vector<const FakeService*> listed;
  size_t bytes = 0;
  for (const auto& [key, s] : services_) {
    const bool active = s.status.current_state != kServiceStopped;
    if (!(state & (active ? kServiceActive : kServiceInactive))) continue;
    listed.push_back(&s);
    // The 2 counts the zeros of both strings: a service "ab" shown as "Abc" takes one block plus 7
    // bytes.
    bytes += sizeof(EnumServiceStatusBlock) + s.name.size() + s.display_name.size() + 2;
  }
  *returned = 0;
  if (resume) *resume = 0;
  *needed = static_cast<uint32_t>(bytes);
  // The list is given whole or not at all. A caller can pass no buffer, read the size from needed
  // and call again; resume stays 0, as there is no second part.
  if (buffer == nullptr || size < bytes) return Fail(kErrorMoreData);
  auto* entries = static_cast<EnumServiceStatusBlock*>(buffer);
  // The strings follow the last block, so their start must be worked out before the loop moves
  // entries on.
  char* text = reinterpret_cast<char*>(entries + listed.size());
  for (const FakeService* s : listed) {
    entries->service_name = Put(text, s->name);
    entries->display_name = Put(text, s->display_name);
    entries->status = s->status;
    ++entries;
  }
  *needed = 0;
  *returned = static_cast<uint32_t>(listed.size());
  return true;
}

bool FakeServiceControl::QueryServiceConfigA(ScHandle service, void* config, uint32_t size,
                                             uint32_t* needed) {
  Refresh();
  if (!Allowed("QueryServiceConfigA")) return false;
  FakeService* s = ServiceOf(service);
  if (!s) return false;
  if (!needed) return Fail(kErrorNoAccess);
  const Ansi account = "LocalSystem";
  // Strings: path, empty group, an empty dependency list (two zeros), account, display name.
  const size_t bytes = sizeof(QueryServiceConfigBlock) + s->image_path.size() + 1 + 1 + 2 +
                       account.size() + 1 + s->display_name.size() + 1;
  *needed = static_cast<uint32_t>(bytes);
  // The needed size is already set, so a first call without a buffer learns it. For the path
  // C:\a.exe and the display name "A" it is the block plus 9 + 1 + 2 + 12 + 2, that is 26 bytes.
  if (config == nullptr || size < bytes) return Fail(kErrorInsufficientBuffer);
  auto* block = static_cast<QueryServiceConfigBlock*>(config);
  char* text = reinterpret_cast<char*>(block + 1);
  block->service_type = s->service_type;
  block->start_type = s->start_type;
  block->error_control = s->error_control;
  block->tag_id = 0;
  block->binary_path_name = Put(text, s->image_path);
  block->load_order_group = Put(text, "");
  // A string holding one zero, which Put follows with its own: the two bytes counted above for the
  // empty list.
  block->dependencies = Put(text, Ansi(1, '\0'));
  block->service_start_name = Put(text, account);
  block->display_name = Put(text, s->display_name);
  return true;
}

}  // namespace vx::os
