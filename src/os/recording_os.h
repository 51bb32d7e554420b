// The OS services with a record of every change the program makes to the machine.
//
// Each family the program changes the machine through (files and folders, the registry, the
// profile writer, shell links, the service control manager, running processes, the run's
// mutex, the private folder a payload is unpacked into) is wrapped: a call is passed on unchanged,
// and once it returns, what was done, its target and its result go to the journal. Calls that only
// look (a file's existence, a registry read, a service's status) are not recorded. Without a
// journal every call is passed straight through.
#pragma once

#include <memory>

#include "os/journal.h"
#include "os/os.h"

namespace vx::os {

class RecordingOs {
 public:
  explicit RecordingOs(Os& inner);
  ~RecordingOs();
  RecordingOs(const RecordingOs&) = delete;
  RecordingOs& operator=(const RecordingOs&) = delete;

  // The services to hand to the program; their changes go to the journal attached.
  Os& os() { return *os_; }
  // From now on (null: no longer) every change is recorded in `journal`, which must outlive
  // the recording or be detached first.
  void Attach(Journal* journal) { journal_ = journal; }

 private:
  class Recorder;
  class Files;
  class Registry;
  class Profile;
  class Links;
  class Services;
  class Processes;
  class Sync;
  class Cabinets;

  Journal* journal_ = nullptr;
  std::unique_ptr<Recorder> recorder_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<Profile> profile_;
  std::unique_ptr<Links> links_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<Processes> processes_;
  std::unique_ptr<Sync> sync_;
  std::unique_ptr<Cabinets> cabinet_;
  std::unique_ptr<Os> os_;
};

}  // namespace vx::os
