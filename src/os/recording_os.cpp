/*
 * Stands between the program and the real OS services and writes a journal line for the changes
 * made through them. A call reaches a wrapper through the Os struct, goes on to the inner service,
 * and its result is then passed to one shared Recorder, which converts the 8-bit target to UTF-16
 * and hands it to the journal in force. Registry keys opened for writing, service libraries and
 * found processes are wrapped as well, because later changes are made through those objects. They
 * keep a reference to the Recorder, so none may be used once the RecordingOs is gone, and the
 * inner services must outlive it too.
 */
#include "os/recording_os.h"

#include <map>
#include <string>
#include <utility>

namespace vx::os {
namespace {

// The registry interface takes subkeys without their root, so this prefix gives the journal a full
// path: "SOFTWARE\App" is shown as "HKEY_LOCAL_MACHINE\SOFTWARE\App". It ends in the separator
// because the subkey is joined on directly.
constexpr char kMachineKey[] = "HKEY_LOCAL_MACHINE\\";

// Whether keys opened with `access` can be changed through.
bool Writes(uint32_t access) {
  // One of the two rights is enough. kKeyRead (0x20019) contains neither bit, with or without
  // kKey64BitView, while kKeyWrite (0x20006) and kKeyAllAccess (0xF003F) contain both.
  constexpr uint32_t kSetValue = 0x2, kCreateSubKey = 0x4;
  return (access & (kSetValue | kCreateSubKey)) != 0;
}

}  // namespace

// What every wrapper shares: the journal in force and the text of a target.
class RecordingOs::Recorder {
 public:
  // Takes the journal pointer by reference, not by value: it is bound to RecordingOs::journal_, so
  // a later Attach is seen by the wrappers without telling them. A copy would stay at the null it
  // has during construction.
  Recorder(Journal*& journal, const Locale& locale) : journal_(journal), locale_(locale) {}

  // Null while nothing is recorded. Callers test it before work that only the journal needs, or to
  // use a journal call other than the two below.
  Journal* journal() const { return journal_; }
  Utf16 Text(const Ansi& ansi) const { return locale_.FromAnsi(ansi); }
  // The target is its pieces joined.
  void Record(std::string_view action, std::initializer_list<std::string_view> target,
              ErrorCode result) const {
    // Joining and converting happen only with a journal attached. The pieces are views, often into
    // temporaries of the caller's expression; they live until this call returns, so they must be
    // joined here and not kept.
    if (journal_) journal_->Record(action, Text(Concat(target)), result);
  }
  // For results that are not an error code, such as a count or a yes or no: the caller supplies
  // the words to show.
  void Outcome(std::string_view action, const Ansi& target, std::string_view outcome) const {
    if (journal_) journal_->RecordOutcome(action, Text(target), outcome);
  }

 private:
  Journal*& journal_;
  const Locale& locale_;
};

// Changes to files and folders are recorded, whether they succeed or fail; queries go straight to
// the inner service. A new changing operation needs its own record here, as nothing is recorded by
// default.
class RecordingOs::Files : public FileSystem {
 public:
  Files(FileSystem& inner, const Recorder& recorder) : inner_(inner), r_(recorder) {}

  bool FileExists(const Ansi& path) const override { return inner_.FileExists(path); }
  bool DirectoryExists(const Ansi& path) const override { return inner_.DirectoryExists(path); }
  ErrorCode FileSize(const Ansi& path, uint64_t& size) const override {
    return inner_.FileSize(path, size);
  }
  ErrorCode ReadAttributes(const Ansi& path, uint32_t& attributes) const override {
    return inner_.ReadAttributes(path, attributes);
  }
  ErrorCode WriteAttributes(const Ansi& path, uint32_t attributes) override {
    const ErrorCode result = inner_.WriteAttributes(path, attributes);
    // The text from DecimalDigits is a temporary that lasts to the end of this statement, which is
    // long enough because Record joins the pieces before it returns. Moving the list into a
    // variable would leave a view of freed text.
    r_.Record("Set attributes", {path, " to ", DecimalDigits(attributes)}, result);
    return result;
  }
  Ansi FullPathName(const Ansi& path) const override { return inner_.FullPathName(path); }
  bool SameFile(const Ansi& a, const Ansi& b) const override { return inner_.SameFile(a, b); }
  ErrorCode ReadFile(const Ansi& path, Bytes& data) const override {
    return inner_.ReadFile(path, data);
  }
  ErrorCode CreateDirectories(const Ansi& path) override {
    // The inner call is an argument, so it has finished before Recorded starts; the journal line
    // therefore follows the change and carries its real result.
    return Recorded("Create folder", path, inner_.CreateDirectories(path));
  }
  ErrorCode CopyFile(const Ansi& source, const Ansi& destination, bool fail_if_exists) override {
    // The result is taken first and returned as it is; the extra path lookup below serves the
    // journal only and cannot alter what the caller sees.
    const ErrorCode result = inner_.CopyFile(source, destination, fail_if_exists);
    // The source as a full path: the payload is named relative to the working folder.
    if (r_.journal())
      r_.Record("Copy file", {inner_.FullPathName(source), " -> ", destination}, result);
    return result;
  }
  ErrorCode DeleteFile(const Ansi& path) override {
    return Recorded("Delete file", path, inner_.DeleteFile(path));
  }
  ErrorCode WriteFile(const Ansi& path, const Bytes& data) override {
    return Recorded("Write file", path, inner_.WriteFile(path, data));
  }
  ErrorCode CreateTemporaryFile(const Ansi& folder, const Ansi& prefix, Ansi& path) override {
    const ErrorCode result = inner_.CreateTemporaryFile(folder, prefix, path);
    // On success the target is the new file's path, which the inner call has just filled in. On
    // failure there is no file to name, so the folder it was meant for is shown instead.
    return Recorded("Create temporary file", result ? folder : path, result);
  }
  ErrorCode ReplaceFile(const Ansi& source, const Ansi& target) override {
    const ErrorCode result = inner_.ReplaceFile(source, target);
    // The target comes first here, unlike the "source -> target" order of copying and moving,
    // because the line reads "target with source".
    r_.Record("Replace file", {target, " with ", source}, result);
    return result;
  }
  ErrorCode RewriteFile(const Ansi& path, const Bytes& data) override {
    return Recorded("Write file in place", path, inner_.RewriteFile(path, data));
  }
  ErrorCode MoveFile(const Ansi& source, const Ansi& target) override {
    const ErrorCode result = inner_.MoveFile(source, target);
    r_.Record("Move file", {source, " -> ", target}, result);
    return result;
  }
  ErrorCode RemoveDirectory(const Ansi& path) override {
    return Recorded("Remove folder", path, inner_.RemoveDirectory(path));
  }
  // The journal's own file is not recorded.
  ErrorCode OpenForAppending(const Ansi& path, std::unique_ptr<AppendedFile>& file) override {
    return inner_.OpenForAppending(path, file);
  }
  ErrorCode CreateDirectoriesWithSecurity(const Ansi& path, const Ansi& sddl) override {
    const ErrorCode result = inner_.CreateDirectoriesWithSecurity(path, sddl);
    r_.Record("Create folder", {path, " with rights ", sddl}, result);
    return result;
  }
  ErrorCode ReadSecurity(const Ansi& path, Ansi& sddl) const override {
    return inner_.ReadSecurity(path, sddl);
  }
  ErrorCode WriteSecurity(const Ansi& path, const Ansi& sddl) override {
    const ErrorCode result = inner_.WriteSecurity(path, sddl);
    r_.Record("Set rights", {path, " to ", sddl}, result);
    return result;
  }
  ErrorCode Inspect(const Ansi& path, PathFacts& facts) const override {
    return inner_.Inspect(path, facts);
  }
  ErrorCode ListFolder(const Ansi& folder, std::vector<FolderEntry>& entries) const override {
    return inner_.ListFolder(folder, entries);
  }
  ErrorCode HoldFolder(const Ansi& path, std::unique_ptr<HeldFolder>& folder) override {
    return inner_.HoldFolder(path, folder);
  }
  ErrorCode TakeOverSecurity(const Ansi& path, const Ansi& sddl) override {
    const ErrorCode result = inner_.TakeOverSecurity(path, sddl);
    r_.Record("Take over", {path, " with rights ", sddl}, result);
    return result;
  }

 private:
  // Records a change that has one path as its target and hands the result back, so that a method
  // can do both in its return statement.
  ErrorCode Recorded(std::string_view action, const Ansi& target, ErrorCode result) {
    r_.Record(action, {target}, result);
    return result;
  }

  FileSystem& inner_;
  const Recorder& r_;
};

// The base is written os::Registry because the plain name means this wrapper inside RecordingOs.
// Opening is where the choice is made: a key with write access comes back wrapped in Key, one
// without comes back as the inner service made it.
class RecordingOs::Registry : public os::Registry {
 public:
  Registry(os::Registry& inner, const Recorder& recorder) : inner_(inner), r_(recorder) {}

  ErrorCode CreateKey(const Ansi& subkey, uint32_t access,
                      std::unique_ptr<RegistryKey>& key) override {
    const ErrorCode result = inner_.CreateKey(subkey, access, key);
    // A key opened without a right to set values or create subkeys is handed on bare and leaves no
    // line, even though CreateKey may have made it.
    if (!Writes(access)) return result;
    const Ansi path = kMachineKey + subkey;
    // Recorded even when the call fails. The wording is "open" because the result does not tell
    // whether the key was created or was already there.
    r_.Record("Open registry key for writing", {path}, result);
    // The inner key moves into the wrapper, and the wrapper then takes its place in the caller's
    // pointer. On failure the pointer is empty and stays so, which lets callers go on testing it
    // for null.
    if (key) key = std::make_unique<Key>(std::move(key), path, r_);
    return result;
  }
  ErrorCode OpenKey(const Ansi& subkey, uint32_t access,
                    std::unique_ptr<RegistryKey>& key) override {
    const ErrorCode result = inner_.OpenKey(subkey, access, key);
    // Opening an existing key changes nothing, so no line is written, not even for a failure. The
    // key is still wrapped when it can be written through, so that the writes that follow are
    // recorded.
    if (key && Writes(access))
      key = std::make_unique<Key>(std::move(key), kMachineKey + subkey, r_);
    return result;
  }
  ErrorCode CreateKeyWithSecurity(const Ansi& subkey, uint32_t access, const char* sddl,
                                  std::unique_ptr<RegistryKey>& key) override {
    const ErrorCode result = inner_.CreateKeyWithSecurity(subkey, access, sddl, key);
    if (!Writes(access)) return result;
    const Ansi path = kMachineKey + subkey;
    // The line is the same as for CreateKey and does not mention the descriptor, which applies
    // only when the call makes the key.
    r_.Record("Open registry key for writing", {path}, result);
    if (key) key = std::make_unique<Key>(std::move(key), path, r_);
    return result;
  }
  ErrorCode RemoveKey(const Ansi& subkey, uint32_t view) override {
    const ErrorCode result = inner_.RemoveKey(subkey, view);
    // The view is not part of the text: a key removed from the 64-bit view is shown with the same
    // path as one from the program's own view.
    r_.Record("Delete registry key", {kMachineKey, subkey}, result);
    return result;
  }

 private:
  // Follows one open key so that each value written or deleted is recorded with its full path. It
  // owns the inner key, so destroying the wrapper closes the key.
  class Key : public RegistryKey {
   public:
    Key(std::unique_ptr<RegistryKey> inner, Ansi path, const Recorder& recorder)
        : inner_(std::move(inner)), path_(std::move(path)), r_(recorder) {}
    ErrorCode ReadString(const Ansi& name, Ansi& value) const override {
      return inner_->ReadString(name, value);
    }
    ErrorCode WriteString(const Ansi& name, const Ansi& value) override {
      const ErrorCode result = inner_->WriteString(name, value);
      // Gives, for example, "HKEY_LOCAL_MACHINE\SOFTWARE\App\Mode = 1". The value itself appears
      // in the journal, unlike in the profile writer below.
      r_.Record("Write registry value", {path_, "\\", name, " = ", value}, result);
      return result;
    }
    ErrorCode DeleteValue(const Ansi& name) override {
      const ErrorCode result = inner_->DeleteValue(name);
      r_.Record("Delete registry value", {path_, "\\", name}, result);
      return result;
    }
    ErrorCode ReadValue(const Ansi& name, RegistryValue& value) const override {
      return inner_->ReadValue(name, value);
    }
    ErrorCode ReadOwner(Ansi& sid) const override { return inner_->ReadOwner(sid); }
    // A string is shown as its text, a number as such, any other value by its type and size.
    ErrorCode WriteValue(const Ansi& name, const RegistryValue& value) override {
      // The inner key gets the value untouched; what follows only builds the text for the journal.
      const ErrorCode result = inner_->WriteValue(name, value);
      Ansi shown;
      if (value.type == kRegSz || value.type == kRegExpandSz) {
        shown.assign(value.data.begin(), value.data.end());
        // The stored bytes normally include the terminating zero, so the text is cut at the first
        // one: "abc" with its zero is four bytes and is shown as "abc". Without a zero, find gives
        // npos and substr keeps the whole text.
        shown = shown.substr(0, shown.find('\0'));
      } else if (value.type == kRegDword && value.data.size() == 4) {
        uint32_t number = 0;
        // The bytes are stored lowest first, so they are taken from the last to the first. For 39
        // 30 00 00 (hexadecimal) the number stays 0 for two steps, becomes 0x30 = 48, then 48 *
        // 256 + 0x39 = 12345.
        for (int i = 3; i >= 0; --i) number = number << 8 | value.data[static_cast<size_t>(i)];
        shown = std::to_string(number);
      } else {
        // Also takes a kRegDword whose data is not exactly four bytes, which keeps the loop above
        // within the data. Ten bytes of kRegMultiSz are shown as "(type 7, 10 bytes)".
        shown = "(type " + std::to_string(value.type) + ", " + std::to_string(value.data.size()) +
                " bytes)";
      }
      r_.Record("Write registry value", {path_, "\\", name, " = ", shown}, result);
      return result;
    }

   private:
    std::unique_ptr<RegistryKey> inner_;
    // A copy, since the key can outlive the subkey text it was opened with.
    const Ansi path_;
    const Recorder& r_;
  };

  os::Registry& inner_;
  const Recorder& r_;
};

// Names the file, section and key of a write, in the form "file [section] key".
class RecordingOs::Profile : public os::Profile {
 public:
  Profile(os::Profile& inner, const Recorder& recorder) : inner_(inner), r_(recorder) {}

  // The value is left out: only where it went is recorded.
  ErrorCode WriteString(const Ansi& section, const Ansi& key, const Ansi& value,
                        const Ansi& file) override {
    const ErrorCode result = inner_.WriteString(section, key, value, file);
    r_.Record("Write profile value", {file, " [", section, "] ", key}, result);
    return result;
  }
  ErrorCode Flush(const Ansi& file) override {
    const ErrorCode result = inner_.Flush(file);
    r_.Record("Flush profile file", {file}, result);
    return result;
  }

 private:
  os::Profile& inner_;
  const Recorder& r_;
};

class RecordingOs::Links : public ShellLinks {
 public:
  Links(ShellLinks& inner, const Recorder& recorder) : inner_(inner), r_(recorder) {}

  ShellLinkResult Save(const ShellLinkData& link, const Utf16& file) override {
    const ShellLinkResult result = inner_.Save(link, file);
    // Uses the journal directly because a shortcut's result is an HRESULT, not an ErrorCode, and
    // because the file name is already UTF-16. Only the link's path is 8-bit and needs Text.
    if (Journal* journal = r_.journal())
      journal->RecordHResult("Write shortcut", file + u" -> " + r_.Text(link.path), result.result);
    return result;
  }
  // Reading changes nothing: not recorded.
  std::optional<Ansi> Target(const Utf16& file) override { return inner_.Target(file); }

 private:
  ShellLinks& inner_;
  const Recorder& r_;
};

// The service manager's entry points that change a service are recorded; the handles opened
// are followed to name the service.
class RecordingOs::Services : public ServiceControl {
 public:
  Services(ServiceControl& inner, const Recorder& recorder) : inner_(inner), r_(recorder) {}

  std::unique_ptr<ServiceLibrary> LoadLibrary(const char* file) override {
    std::unique_ptr<ServiceLibrary> library = inner_.LoadLibrary(file);
    // Without a library there is nothing to follow, and the caller must still see null rather than
    // a wrapper around nothing.
    if (!library) return nullptr;
    return std::make_unique<Library>(std::move(library), r_);
  }

 private:
  // Later calls identify a service only by its handle, so this class remembers the name each
  // handle was created or opened with. The names belong to one library object: a handle obtained
  // through another is not known here.
  class Library : public ServiceLibrary {
   public:
    Library(std::unique_ptr<ServiceLibrary> inner, const Recorder& recorder)
        : inner_(std::move(inner)), r_(recorder) {}

    bool Resolve(const char* name) override { return inner_->Resolve(name); }

    ScHandle OpenSCManagerA(const char* machine, const char* database, uint32_t access) override {
      return inner_->OpenSCManagerA(machine, database, access);
    }
    void* LockServiceDatabase(ScHandle manager) override {
      return inner_->LockServiceDatabase(manager);
    }
    bool UnlockServiceDatabase(void* lock) override { return inner_->UnlockServiceDatabase(lock); }
    ScHandle CreateServiceA(ScHandle manager, const char* service, const char* display_name,
                            uint32_t access, uint32_t type, uint32_t start_type,
                            uint32_t error_control, const char* binary_path, const char* group,
                            uint32_t* tag, const char* dependencies, const char* account,
                            const char* password) override {
      const ScHandle handle = inner_->CreateServiceA(manager, service, display_name, access, type,
                                                     start_type, error_control, binary_path, group,
                                                     tag, dependencies, account, password);
      // The name is kept whether or not a journal is attached, so that one attached later can
      // still name services opened before it. A failed call gives handle 0, which is not entered.
      if (handle) names_[handle] = service;
      // A null binary path is replaced by an empty text, since a string_view must not be built
      // from a null pointer. The account and password are not recorded.
      Recorded("Register service", {service, " = ", binary_path ? binary_path : ""}, handle != 0);
      return handle;
    }
    bool CloseServiceHandle(ScHandle handle) override {
      // The system may give the same handle value out again after closing, so the old name must
      // not stay behind. Closing the manager's handle passes here too; it has no entry, and
      // erasing nothing is harmless.
      names_.erase(handle);
      return inner_->CloseServiceHandle(handle);
    }
    ScHandle OpenServiceA(ScHandle manager, const char* service, uint32_t access) override {
      const ScHandle handle = inner_->OpenServiceA(manager, service, access);
      // Opening changes nothing and is not recorded, but the name is needed by the stop, start and
      // remove lines that come later.
      if (handle) names_[handle] = service;
      return handle;
    }
    bool ControlService(ScHandle service, uint32_t control, ServiceStatus* status) override {
      const bool done = inner_->ControlService(service, control, status);
      // Stopping has its own wording; other controls are shown by number, so control 3 reads
      // "Control service 3".
      Recorded(control == kServiceControlStop ? "Stop service"
                                              : "Control service " + std::to_string(control),
               {Name(service)}, done);
      return done;
    }
    bool QueryServiceStatus(ScHandle service, ServiceStatus* status) override {
      return inner_->QueryServiceStatus(service, status);
    }
    bool DeleteService(ScHandle service) override {
      const bool done = inner_->DeleteService(service);
      // The name is still known at this point, because deleting a service does not close its
      // handle; the entry goes with CloseServiceHandle.
      Recorded("Remove service", {Name(service)}, done);
      return done;
    }
    bool StartServiceA(ScHandle service, uint32_t argc, const char** argv) override {
      const bool done = inner_->StartServiceA(service, argc, argv);
      Recorded("Start service", {Name(service)}, done);
      return done;
    }
    bool EnumServicesStatusA(ScHandle manager, uint32_t type, uint32_t state, void* buffer,
                             uint32_t size, uint32_t* needed, uint32_t* returned,
                             uint32_t* resume) override {
      return inner_->EnumServicesStatusA(manager, type, state, buffer, size, needed, returned,
                                         resume);
    }
    bool QueryServiceConfigA(ScHandle service, void* config, uint32_t size,
                             uint32_t* needed) override {
      return inner_->QueryServiceConfigA(service, config, size, needed);
    }
    // The library keeps the code from right after the failed call, so what the journal does in
    // between cannot change it.
    ErrorCode LastError() const override { return inner_->LastError(); }

   private:
    Ansi Name(ScHandle service) const {
      auto it = names_.find(service);
      // A handle without an entry is shown as "?". Looking it up with find, not with the index
      // operator, keeps unknown handles from being added.
      return it != names_.end() ? it->second : Ansi("?");
    }
    void Recorded(std::string_view action, std::initializer_list<std::string_view> target,
                  bool done) {
      if (!r_.journal()) return;
      // The service calls report only success or failure, so the code is fetched from the library,
      // and only after a failure: after a success the last error would say nothing about this
      // call.
      r_.Record(action, target, done ? kErrorSuccess : inner_->LastError());
    }

    std::unique_ptr<ServiceLibrary> inner_;
    const Recorder& r_;
    std::map<ScHandle, Ansi> names_;
  };

  ServiceControl& inner_;
  const Recorder& r_;
};

// Finding a process is not recorded, only what is then done to it.
class RecordingOs::Processes : public os::Processes {
 public:
  Processes(os::Processes& inner, const Recorder& recorder) : inner_(inner), r_(recorder) {}

  std::unique_ptr<RunningProcess> FindByProgramFile(const Ansi& program_path) override {
    std::unique_ptr<RunningProcess> process = inner_.FindByProgramFile(program_path);
    if (!process) return nullptr;
    // The path searched for is handed to the wrapper as the text for its journal lines, as
    // RunningProcess offers no name of its own.
    return std::make_unique<Process>(std::move(process), program_path, r_);
  }

 private:
  class Process : public RunningProcess {
   public:
    Process(std::unique_ptr<RunningProcess> inner, Ansi program, const Recorder& recorder)
        : inner_(std::move(inner)), program_(std::move(program)), r_(recorder) {}

    int RemoveTrayIcons() override {
      const int removed = inner_->RemoveTrayIcons();
      r_.Outcome("Remove tray icons", program_, std::to_string(removed) + " removed");
      return removed;
    }
    bool Terminate(uint32_t exit_code) override {
      const bool done = inner_->Terminate(exit_code);
      r_.Outcome("End process", program_, done ? "ok" : "refused");
      return done;
    }
    bool WaitForEnd(MessagePump& app, uint32_t limit_ms) override {
      // The line is written only when the wait is over. The inner call handles window messages
      // through `app` meanwhile, so other parts of the program may run, and write their own lines,
      // before it.
      const bool ended = inner_->WaitForEnd(app, limit_ms);
      r_.Outcome("Wait for process to end", program_, ended ? "ended" : "still running");
      return ended;
    }

   private:
    std::unique_ptr<RunningProcess> inner_;
    const Ansi program_;
    const Recorder& r_;
  };

  os::Processes& inner_;
  const Recorder& r_;
};

// The one wrapper that also writes a line before its call. The held mutex is passed on unwrapped,
// so releasing it leaves no line from here.
class RecordingOs::Sync : public Synchronization {
 public:
  Sync(Synchronization& inner, const Recorder& recorder) : inner_(inner), r_(recorder) {}

  ErrorCode AcquireMutex(const Ansi& name, MessagePump& app,
                         std::unique_ptr<HeldMutex>& held) override {
    // The wait may be long (another run waits for a person): the log says what it waits for.
    r_.Outcome("Wait for mutex", name, "waiting");
    const ErrorCode result = inner_.AcquireMutex(name, app, held);
    // This result gets a sentence instead of a bare code, and is still returned unchanged: what to
    // do without the lock is decided by the caller.
    if (result == kErrorInvalidOwner) {
      r_.Outcome("Take mutex", name,
                 "not waited for: it was made by a user who is not an administrator; the run "
                 "goes on without the lock");
      return result;
    }
    // The pointer is tested first because a failed call may leave nothing held; such a failure is
    // recorded as "Take mutex" with its code.
    r_.Record(held && held->TakenOver() ? "Take over mutex of an ended run" : "Take mutex", {name},
              result);
    return result;
  }

 private:
  Synchronization& inner_;
  const Recorder& r_;
};

// Only making and removing the folder are recorded; unpacking goes from bytes to a list in the
// caller's hands.
class RecordingOs::Cabinets : public Cabinet {
 public:
  Cabinets(Cabinet& inner, const Recorder& recorder) : inner_(inner), r_(recorder) {}

  ErrorCode Extract(const Bytes& data, std::vector<CabinetFile>& files) override {
    return inner_.Extract(data, files);
  }
  Ansi SystemTemporaryFolder() const override { return inner_.SystemTemporaryFolder(); }
  Ansi RandomHex(int bytes) override { return inner_.RandomHex(bytes); }
  ErrorCode CreateNewFolder(const Ansi& path, const Ansi& sddl) override {
    const ErrorCode result = inner_.CreateNewFolder(path, sddl);
    r_.Record("Create new folder", {path, " with rights ", sddl}, result);
    return result;
  }
  ErrorCode RemoveFolder(const Ansi& path) override {
    const ErrorCode result = inner_.RemoveFolder(path);
    r_.Record("Remove folder and its files", {path}, result);
    return result;
  }

 private:
  Cabinet& inner_;
  const Recorder& r_;
};

// Members are built in the order the header declares them, not the order written here: journal_
// and recorder_ must come before the wrappers, and os_ last, because it binds references to them.
// Os is filled by position, so this list must follow the order of its fields. The shell, launcher,
// clock and other services passed through as they are leave no lines. The struct `inner` is not
// kept, only the services it refers to.
RecordingOs::RecordingOs(Os& inner)
    : recorder_(std::make_unique<Recorder>(journal_, inner.locale)),
      files_(std::make_unique<Files>(inner.files, *recorder_)),
      registry_(std::make_unique<Registry>(inner.registry, *recorder_)),
      profile_(std::make_unique<Profile>(inner.profile, *recorder_)),
      links_(std::make_unique<Links>(inner.links, *recorder_)),
      services_(std::make_unique<Services>(inner.services, *recorder_)),
      processes_(std::make_unique<Processes>(inner.processes, *recorder_)),
      sync_(std::make_unique<Sync>(inner.sync, *recorder_)),
      cabinet_(std::make_unique<Cabinets>(inner.cabinet, *recorder_)),
      os_(std::make_unique<Os>(Os{inner.locale, inner.shell, inner.resources, *files_, *registry_,
                                  *profile_, *links_, *services_, *processes_, inner.launcher,
                                  inner.clock, inner.system, inner.folder_browser, *sync_,
                                  *cabinet_})) {}

// Defined here because the wrapper classes are only declared in the header, and unique_ptr needs
// the complete types to delete them. Members go in reverse order, so the Recorder outlasts the
// wrappers that refer to it.
RecordingOs::~RecordingOs() = default;

}  // namespace vx::os
