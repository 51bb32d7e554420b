// The installation run's changes as one transaction: each change is written to a journal in the
// registry before it is made, together with what its undo needs, so that a run that fails, is
// cancelled or is killed leaves the machine as it was.
//
// Files the run changes, replaces or deletes are first copied aside beside themselves (same
// folder, so that putting one back is a rename on its volume): "<name>.vxbak", numbered where
// that name is taken. Files and folders the run makes are noted as new. Registry values keep
// their type and bytes. A service the run registers is noted before and after the registration;
// a service it stops is started again however the run ends; the removal of a service waits until
// the run has succeeded, as does the deletion of the copies set aside (the commit).
//
// The journal lives under HKEY_LOCAL_MACHINE (kJournalKey), where only administrators can
// write: one value per work item, named by its number from 1 on, each with the run's own
// identifier in front. It holds one run's items only: the run removes it when it ends, and a run
// that was killed (or whose undo failed) leaves it behind; the next setup finds it before it
// looks at anything else, under the run lock, undoes it (or completes the commit that was under
// way) and removes it, and a setup that cannot do that does not go on. Items of another run than
// the one that wrote the first are never acted on, and work items read back are checked against
// the setup's own targets before anything is done with them.
//
// A commit never leaves its journal for a file it cannot delete (a copy set aside that another
// program holds open): such files are noted apart, in kLeftoversKey, as files to delete and
// nothing else, and a later setup deletes them when it can.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "base/text.h"
#include "install/installation.h"
#include "os/os.h"

namespace vx::install {

inline constexpr char kJournalKey[] = "Software\\Vexora Suite setup journal";
inline constexpr char kLeftoversKey[] = "Software\\Vexora Suite setup leftovers";

class Transaction {
 public:
  explicit Transaction(const InstallationContext& context);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Undoes nothing: a transaction that is neither committed nor undone stays in the journal
  // for the next run, as after a kill.
  ~Transaction();

  // Each of these is called before the change it prepares; each raises vx::Error when the
  // journal cannot be written, and the change must then not be made.

  // Creates `folder` with every missing folder above it, each with the rights `sddl` (null:
  // inherited); the undo removes those it made (when they are empty). The creation's result.
  os::ErrorCode CreateFolders(const Ansi& folder, const char* sddl = nullptr);
  // Before the key `subkey` is opened for writing: a key that is not there yet is removed by the
  // undo.
  void KeepKey(const Ansi& subkey);
  // Before the rights of the existing `folder`, which are `sddl` now, are replaced.
  void KeepRights(const Ansi& folder, const Ansi& sddl);
  // Before the file at `path` is changed, replaced or deleted: an existing file is copied aside,
  // a missing one is noted as new (the undo deletes it). Once per path and run. kErrorSuccess,
  // or the error of the copy (the file is then not to be changed).
  os::ErrorCode KeepFile(const Ansi& path);
  // `path` (a staging name of the run's own) is made by the run; the undo and the commit
  // delete it if it is still there.
  void AddFile(const Ansi& path);
  // Before the value `name` of the key `subkey`, open as `key`, is written or deleted. Raises
  // "Failed to get data for '<name>'" when the value cannot be read.
  void KeepValue(os::RegistryKey& key, const Ansi& subkey, const Ansi& name);
  // Around the registration of the service `name` with the command line `image_path`: noted
  // where no service of that name is there yet (one that is there refuses the registration).
  void RegisteringService(const Ansi& name, const Ansi& image_path);
  void ServiceRegistered(const Ansi& name);
  // Before a running service is stopped: it is started again when the run ends.
  void StoppingService(const Ansi& name);
  // The service is removed once the run has succeeded.
  void RemoveServiceOnCommit(const Ansi& name);
  // Before a running program is ended: it cannot be brought back.
  void EndingProgram(const Ansi& path);

  // Whether a write to the journal failed: the run must not go on.
  bool JournalFailed() const { return journal_failed_; }

  // The run has succeeded: the copies set aside are deleted, a service to be removed is removed,
  // a stopped one started again, and the journal is removed. A file that cannot be deleted is
  // noted among the leftovers; the run has succeeded all the same.
  void Commit();
  // Undoes every change in reverse order. The message of the first step that failed, if one did,
  // with where the journal is and what the administrator can do: the journal then stays for the
  // next run (the steps that worked are repeated harmlessly).
  std::optional<Utf16> Undo();
  // A name beside `path` that no file has yet, for the new text of the file: "<path>.vxnew",
  // numbered where that is taken. Noted as new.
  Ansi StagingName(const Ansi& path);

 private:
  void Write(const Ansi& item);

  const InstallationContext& c_;
  const Ansi run_;  // the run's identifier, in front of each of its items
  std::vector<Ansi> items_;
  std::set<Ansi> kept_;  // the files kept, by upper-cased path
  std::unique_ptr<os::RegistryKey> journal_;
  bool journal_made_ = false;
  bool journal_failed_ = false;
};

// A name beside `path` that no file has yet: "<path>.vxnew", numbered where that is taken.
Ansi FreeStagingName(const os::FileSystem& files, const Ansi& path);

// Finishes the run a killed setup left behind, if there is one: under the run lock, its journal
// is undone (or its commit completed) and removed, and the leftovers of earlier commits are
// deleted where they can be. Raises vx::Error (logged as an error) when an undo step fails (the
// journal then stays for the next run), and when there is a journal but the run lock is not
// held: it may be the journal of a run working right now, and is left alone.
void FinishUnfinishedRun(const InstallationContext& context);

// The same, for a caller that has taken the run lock already (`lock`, held or not).
class RunLock;
void FinishUnfinishedRunLocked(const InstallationContext& context, const RunLock& lock);

}  // namespace vx::install
