/*
 * Keeps a disk in memory for tests, with Win32's refusals, sharing, links and security. Entries
 * lie in a sorted map under their full path in upper case, and links and holds in maps of their
 * own with the same kind of key. A call typically resolves its path, lets the fault plan log it
 * and give a planned error, then checks the name, the entry, holds and attributes before it
 * changes anything. Store and Remove keep the free space in step with the bytes they add and drop.
 */
#include "os/fake/fake_file_system.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>

#include "os/sddl.h"

namespace vx::os {
namespace {

// As the value of free_space this means that room is not counted at all.
constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Length of the root part of a full path: "C:\" or the "\\" of a network path.
size_t RootLength(const Ansi& full_path) {
  if (full_path.size() >= 3 && full_path[1] == ':') return 3;
  return 2;
}

// The folder that holds `full_path`; empty for a root.
Ansi Parent(const Ansi& full_path) {
  const size_t root = RootLength(full_path);
  if (full_path.size() <= root) return {};
  const size_t last = full_path.rfind('\\');
  // The larger of the two keeps a root's backslash: "C:\a" has its last backslash at 2 but gives
  // "C:\", three characters, while "C:\a\b" gives "C:\a".
  return full_path.substr(0, std::max(last, root));
}

bool InvalidName(const Ansi& full_path) {
  return std::any_of(full_path.begin() + static_cast<std::ptrdiff_t>(RootLength(full_path)),
                     full_path.end(), [](char c) {
                       // A plain char may be negative, and then the bytes from 0x80 up, letters in
                       // an ANSI code page, would count as control characters.
                       const auto b = static_cast<unsigned char>(c);
                       return b < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' ||
                              c == '?' || c == '*';
                     });
}

bool SameDrive(const Ansi& a, const Ansi& b) {
  return a.size() >= 2 && b.size() >= 2 && a[1] == ':' && b[1] == ':' &&
         (a[0] | 0x20) == (b[0] | 0x20);
}

}  // namespace

namespace {

// The system drive's rights, as Windows sets them: users may make folders and files below it,
// and modify what they made (Authenticated Users modify on everything made below).
constexpr char kSystemDriveRights[] =
    "O:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;;0x1301bf;;;AU)"
    "(A;OICIIO;SDGXGWGR;;;AU)";

// Whether `sddl` is an owner and a DACL in SDDL's form: "O:<sid>" and/or "D:<flags>(...)...".
bool IsDescriptor(const Ansi& sddl) {
  size_t at = 0;
  // An owner alone is accepted as long as something follows "O:". An empty text is no descriptor.
  if (sddl.rfind("O:", 0) == 0) {
    at = sddl.find("D:");
    if (at == Ansi::npos) return sddl.size() > 2;
  }
  if (sddl.compare(at, 2, "D:") != 0) return false;
  int depth = 0;
  for (size_t i = at + 2; i < sddl.size(); ++i) {
    if (sddl[i] == '(') depth++;
    if (sddl[i] == ')') depth--;
    if (depth < 0 || depth > 1) return false;
  }
  return depth == 0;
}

// The owner part ("O:..." up to the DACL) and the DACL part ("D:...") of a descriptor.
std::pair<Ansi, Ansi> SplitDescriptor(const Ansi& sddl) {
  const size_t dacl = sddl.find("D:");
  if (dacl == Ansi::npos) return {sddl, {}};
  // Both parts keep their prefix: "O:BAD:AI(...)" gives "O:BA" and "D:AI(...)". Comparisons with
  // an owner from here must therefore use "O:BA", not "BA".
  return {sddl.substr(0, dacl), sddl.substr(dacl)};
}

}  // namespace

FakeFileSystem::FakeFileSystem(FaultPlan& faults) : faults_(faults) {
  // CreateDirectories refuses a path whose root has no entry, so the drive must be there from the
  // start. Other drives come into being through AddDirectory or AddFile.
  AddDirectory("C:\\");
  SetSecurity("C:\\", kSystemDriveRights);
}

// The form under which entries, links and holds are stored and looked up. Only ASCII letters are
// folded, so names that differ in the case of other letters are different files here.
Ansi FakeFileSystem::Key(const Ansi& full_path) {
  Ansi key = full_path;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

Ansi FakeFileSystem::FullPath(const Ansi& path) const {
  Ansi full = LexicalPath(path);
  // Each link on the way is followed, the longest first; a few rounds for links to links.
  for (int round = 0; round < 8; ++round) {
    const Ansi key = Key(full);
    const Ansi* target = nullptr;
    size_t length = 0;
    // A link matches whole names only: "C:\A" applies to "C:\A\x" but not to "C:\AB". The limit on
    // the rounds also ends a ring of links that lead to each other.
    for (const auto& [link, to] : links_)
      if (link.size() > length && key.rfind(link, 0) == 0 &&
          (key.size() == link.size() || key[link.size()] == '\\')) {
        target = &to;
        length = link.size();
      }
    if (!target) break;
    full = *target + full.substr(length);
    // An alias for a whole drive leaves a backslash behind: with "X:" leading to "C:\Dir", "X:\"
    // becomes "C:\Dir\", a form under which no folder below a root is stored.
    if (full.size() > RootLength(full) && full.back() == '\\') full.pop_back();
  }
  return full;
}

// Works on the text alone, without looking at links or entries. Empty names and "." fall away, and
// ".." takes back one name but stops at the root, so "C:\a\..\..\b" gives "C:\b". Only a root
// keeps a backslash at its end. current_directory must be a full path, because the relative cases
// call this again with it in front and would otherwise not end.
Ansi FakeFileSystem::LexicalPath(const Ansi& path) const {
  Ansi root;
  std::string_view rest(path);
  if (path.size() >= 2 && path[1] == ':') {
    // A relative name on another drive than the working folder's is taken from that drive's root:
    // "D:x" becomes "D:\x" while the working folder is on C:.
    root = path.substr(0, 2) + "\\";
    rest.remove_prefix(2);
    // "C:name" is relative to the working folder when that is on the same drive.
    if (!rest.empty() && !IsSeparator(rest.front()) && SameDrive(path, current_directory))
      return LexicalPath(current_directory + "\\" + Ansi(rest));
  } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    root = "\\\\";
    rest.remove_prefix(2);
  } else if (!path.empty() && IsSeparator(path[0])) {
    root = current_directory.substr(0, 2) + "\\";
  } else {
    return LexicalPath(current_directory + "\\" + path);
  }

  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (part.empty() || part == ".") continue;
    // Windows drops the trailing dots and blanks of the last name ("Vexora.exe." is
    // "Vexora.exe") and a single trailing dot of a folder's name on the way.
    if (part != "..") {
      if (rest.empty() && !IsSeparator(path.back())) {
        while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
      } else if (part.back() == '.') {
        part.remove_suffix(1);
      }
      if (part.empty()) continue;
    }
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  Ansi full = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) full += '\\';
    full += parts[i];
  }
  return full;
}

const FakeFileSystem::Entry* FakeFileSystem::Find(const Ansi& path) const {
  auto it = entries_.find(Key(FullPath(path)));
  return it == entries_.end() ? nullptr : &it->second;
}

FakeFileSystem::Entry* FakeFileSystem::Find(const Ansi& path) {
  auto it = entries_.find(Key(FullPath(path)));
  return it == entries_.end() ? nullptr : &it->second;
}

// For "C:\a\b.txt" the code is kErrorFileNotFound when the folder "C:\a" is there, and
// kErrorPathNotFound when it is missing or is itself a file.
ErrorCode FakeFileSystem::MissingError(const Ansi& full_path) const {
  const Entry* parent = Find(Parent(full_path));
  return parent && parent->directory ? kErrorFileNotFound : kErrorPathNotFound;
}

// Tells whether a file could stand at the path, new or already there. It says nothing about holds,
// the read-only attribute or room, which the callers look at after it.
ErrorCode FakeFileSystem::FilePlaceError(const Ansi& full_path) const {
  if (InvalidName(full_path)) return kErrorInvalidName;
  const Entry* parent = Find(Parent(full_path));
  if (!parent || !parent->directory) return kErrorPathNotFound;
  const Entry* entry = Find(full_path);
  if (entry && entry->directory) return kErrorAccessDenied;
  return kErrorSuccess;
}

// Gives the code chosen in Hold, if the path is held. Reading or renaming a file is refused only
// for kErrorSharingViolation without shared writes; a file held with another code can still be
// read and moved, but not deleted or replaced.
std::optional<ErrorCode> FakeFileSystem::HeldError(const Ansi& path) const {
  auto it = held_.find(Key(FullPath(path)));
  if (it == held_.end()) return std::nullopt;
  return it->second.error;
}

bool FakeFileSystem::HeldSharingWrites(const Ansi& path) const {
  auto it = held_.find(Key(FullPath(path)));
  return it != held_.end() && it->second.shares_writes;
}

void FakeFileSystem::GiveBack(size_t bytes) {
  if (free_space == kUnlimited) return;
  // Written as a subtraction so that the sum cannot wrap, and capped one below kUnlimited so that
  // a counted space never turns into an unlimited one.
  free_space = bytes > kUnlimited - 1 - free_space ? kUnlimited - 1 : free_space + bytes;
}

// Makes or overwrites an entry without looking at the place, holds or attributes, which is the
// caller's part. The old bytes are given back first, so a file of 10 bytes can become one of 12
// with 2 bytes free. When the room runs out, the part that fits stays stored: with 5 bytes free, a
// new file of 8 keeps 5 and the result is kErrorDiskFull. Callers that want no partial file must
// remove it.
ErrorCode FakeFileSystem::Store(const Ansi& full_path, const Bytes& data) {
  Entry& entry = entries_[Key(full_path)];
  if (entry.path.empty()) entry.path = full_path;
  GiveBack(entry.data.size());
  entry.data.clear();
  size_t fits = data.size();
  if (free_space != kUnlimited) {
    fits = std::min(fits, free_space);
    free_space -= fits;
  }
  entry.data.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(fits));
  return fits < data.size() ? kErrorDiskFull : kErrorSuccess;
}

void FakeFileSystem::Remove(const Ansi& full_path) {
  auto it = entries_.find(Key(full_path));
  if (it == entries_.end()) return;
  GiveBack(it->second.data.size());
  entries_.erase(it);
}

bool FakeFileSystem::FileExists(const Ansi& path) const {
  // A planned fault gives the same answer as a missing file. The question takes a place in the
  // fault plan's log too, so one more or one less shifts the indexes of the calls after it.
  if (faults_.Check("GetFileAttributes", FullPath(path)) != kErrorSuccess) return false;
  const Entry* entry = Find(path);
  return entry && !entry->directory;
}

bool FakeFileSystem::DirectoryExists(const Ansi& path) const {
  if (faults_.Check("GetFileAttributes", FullPath(path)) != kErrorSuccess) return false;
  const Entry* entry = Find(path);
  return entry && entry->directory;
}

ErrorCode FakeFileSystem::FileSize(const Ansi& path, uint64_t& size) const {
  const Ansi full = FullPath(path);
  if (ErrorCode error = faults_.Check("GetFileAttributes", full)) return error;
  const Entry* entry = Find(full);
  if (!entry || entry->directory) return MissingError(full);
  size = entry->data.size();
  return kErrorSuccess;
}

ErrorCode FakeFileSystem::ReadAttributes(const Ansi& path, uint32_t& attributes) const {
  const Ansi full = FullPath(path);
  if (ErrorCode error = faults_.Check("GetFileAttributes", full)) return error;
  if (InvalidName(full)) return kErrorInvalidName;
  const Entry* entry = Find(full);
  if (!entry) return MissingError(full);
  // The directory bit is not stored with the attributes. It is added here from the kind of the
  // entry and masked off in WriteAttributes, so writing attributes cannot turn a file into a
  // folder.
  attributes = entry->attributes | (entry->directory ? kAttributeDirectory : 0);
  return kErrorSuccess;
}

ErrorCode FakeFileSystem::WriteAttributes(const Ansi& path, uint32_t attributes) {
  const Ansi full = FullPath(path);
  if (ErrorCode error = faults_.Check("SetFileAttributes", full)) return error;
  if (InvalidName(full)) return kErrorInvalidName;
  Entry* entry = Find(full);
  if (!entry) return MissingError(full);
  entry->attributes = attributes & ~kAttributeDirectory;
  return kErrorSuccess;
}

// Follows no links and logs no call. LexicalPath drops a separator at the end, so it is put back
// here: "C:\a\" stays as it is.
Ansi FakeFileSystem::FullPathName(const Ansi& path) const {
  if (path.empty()) return path;
  Ansi full = LexicalPath(path);
  if (IsSeparator(path.back()) && full.back() != '\\') full += '\\';
  return full;
}

ErrorCode FakeFileSystem::CreateDirectories(const Ansi& path) {
  return CreateDirectoriesWithSecurity(path, {});
}

ErrorCode FakeFileSystem::CreateDirectoriesWithSecurity(const Ansi& path, const Ansi& sddl) {
  if (!sddl.empty() && !IsDescriptor(sddl)) return kErrorInvalidParameter;
  const Ansi full = FullPath(path);
  if (InvalidName(full)) return kErrorInvalidName;
  const size_t root = RootLength(full);
  const Entry* root_entry = Find(full.substr(0, root));
  if (!root_entry) return kErrorPathNotFound;
  // Goes down one name at a time: for "C:\a\b" end starts at 3 and becomes 4 and then 6. Folders
  // already there are passed over without a logged call and keep their security. After an error
  // the folders made so far stay.
  for (size_t end = root; end < full.size();) {
    end = std::min(full.find('\\', end + 1), full.size());
    const Ansi folder = full.substr(0, end);
    if (const Entry* entry = Find(folder)) {
      if (!entry->directory) return kErrorAlreadyExists;
      continue;
    }
    if (ErrorCode error = faults_.Check("CreateDirectory", folder)) return error;
    Entry& entry = entries_[Key(folder)];
    entry.path = folder;
    entry.directory = true;
    // An empty text means no rights of its own, and EffectiveSecurity then derives them from the
    // parent.
    entry.security = sddl;
  }
  return kErrorSuccess;
}

// The descriptor in force: the entry's own, or else one built from the nearest folder above that
// has its own. The parent's entries are taken over as they are, behind the owner "O:BA" and the
// flag "AI". A root without a descriptor ends the climb with an empty text.
Ansi FakeFileSystem::EffectiveSecurity(const Ansi& full_path) const {
  const Entry* entry = Find(full_path);
  if (entry && !entry->security.empty()) return entry->security;
  const Ansi parent = Parent(full_path);
  if (parent.empty()) return {};
  // Made by an administrator: owned by Administrators, with what the parent passes on.
  const Ansi inherited = SplitDescriptor(EffectiveSecurity(parent)).second;
  const size_t aces = inherited.find('(');
  return "O:BAD:AI" + (aces == Ansi::npos ? Ansi() : inherited.substr(aces));
}

ErrorCode FakeFileSystem::ReadSecurity(const Ansi& path, Ansi& sddl) const {
  const Ansi full = FullPath(path);
  if (ErrorCode error = faults_.Check("GetNamedSecurityInfo", full)) return error;
  if (InvalidName(full)) return kErrorInvalidName;
  if (!Find(full)) return MissingError(full);
  sddl = EffectiveSecurity(full);
  return kErrorSuccess;
}

ErrorCode FakeFileSystem::WriteSecurity(const Ansi& path, const Ansi& sddl) {
  const Ansi full = FullPath(path);
  if (ErrorCode error = faults_.Check("SetNamedSecurityInfo", full)) return error;
  if (!IsDescriptor(sddl) || sddl.find("D:") == Ansi::npos) return kErrorInvalidParameter;
  if (InvalidName(full)) return kErrorInvalidName;
  if (!Find(full)) return MissingError(full);
  // An administrator's token, without a privilege enabled: what the rights in force allow.
  const Ansi now = EffectiveSecurity(full);
  const uint32_t may = sddl::Granted(now, {"BA", "BU", "AU", "WD"});
  const std::string_view owner = sddl::Parse(sddl).owner;
  // Changing the rights needs kWriteDac. Naming another owner needs kWriteOwner as well, while
  // naming the present owner again does not.
  if (!(may & sddl::kWriteDac)) return kErrorAccessDenied;
  if (!owner.empty() && owner != sddl::Parse(now).owner && !(may & sddl::kWriteOwner))
    return kErrorAccessDenied;
  return SetSecurityAs(full, sddl);
}

// Stores a descriptor for WriteSecurity and TakeOverSecurity, which have made sure that the entry
// exists; it is used here without a check.
ErrorCode FakeFileSystem::SetSecurityAs(const Ansi& full, const Ansi& sddl) {
  Entry* entry = Find(full);
  auto [owner, dacl] = SplitDescriptor(sddl);
  // Without restore_privilege only Administrators can be named as owner. A descriptor with no
  // owner part keeps the owner in force.
  if (!owner.empty() && owner != "O:BA" && !restore_privilege) return kErrorInvalidOwner;
  if (owner.empty()) owner = SplitDescriptor(EffectiveSecurity(full)).first;
  // An unprotected DACL keeps what the parent passes on: without entries of its own, the
  // parent's rights are the file's again.
  const bool is_protected = dacl.size() > 2 && dacl.find('P') < dacl.find('(');
  // Entries marked inherited ("ID") are what the parent passes on: Windows computes them from
  // the parent itself.
  const sddl::Parsed parsed = sddl::Parse(dacl);
  bool explicit_entries = false;
  for (const sddl::Entry& e : parsed.entries)
    if (e.flags.find("ID") == std::string_view::npos) explicit_entries = true;
  // Given "D:AI(A;ID;FA;;;BA)" for a file owned by O:BA, the file's own descriptor is cleared and
  // later changes to the parent show through again. "D:P(A;;FA;;;BA)" is protected and is stored
  // with the owner in front.
  if (!is_protected && !explicit_entries &&
      (owner.empty() || owner == "O:BA" || dacl.find('(') == Ansi::npos)) {
    entry->security.clear();
    return kErrorSuccess;
  }
  entry->security = owner + dacl;
  return kErrorSuccess;
}

// Unlike WriteSecurity this does not ask what the rights in force allow, and it refuses a path
// that is itself a link. Hard links and aliases pass, being further names of the same object.
ErrorCode FakeFileSystem::TakeOverSecurity(const Ansi& path, const Ansi& sddl) {
  const Ansi full = FullPath(path);
  if (ErrorCode error = faults_.Check("SetNamedSecurityInfo", full)) return error;
  if (!IsDescriptor(sddl) || sddl.find("D:") == Ansi::npos) return kErrorInvalidParameter;
  if (InvalidName(full)) return kErrorInvalidName;
  const Ansi own = OwnName(path);
  if (links_.count(Key(own)) && !hard_links_.count(Key(own)) && !aliases_.count(Key(own)))
    return kErrorReparsePoint;
  if (!Find(full)) return MissingError(full);
  return SetSecurityAs(full, sddl);
}

// Resolves the links in the folders above but leaves the last name alone, so that a link can be
// looked at as a link. With "C:\L" leading to "C:\T", "C:\L" stays and "C:\L\x" gives "C:\T\x",
// whereas FullPath would turn the first into "C:\T".
Ansi FakeFileSystem::OwnName(const Ansi& path) const {
  const Ansi lexical = LexicalPath(path);
  const Ansi parent = Parent(lexical);
  if (parent.empty()) return lexical;
  Ansi own = FullPath(parent);
  if (own.back() != '\\') own += '\\';
  return own + lexical.substr(lexical.rfind('\\') + 1);
}

FileIdentity FakeFileSystem::IdentityOf(const Entry& entry) const {
  // The number is given when first asked for, also through a const entry. Rename copies it with
  // the entry, so a moved file keeps the identity it has shown. The volume is the drive letter's
  // place in the alphabet, 3 for C:.
  if (!entry.id) entry.id = next_id_++;
  return {static_cast<uint32_t>((entry.path[0] | 0x20) - 'a' + 1), entry.id};
}

ErrorCode FakeFileSystem::Inspect(const Ansi& path, PathFacts& facts) const {
  const Ansi own = OwnName(path);
  if (ErrorCode error = faults_.Check("GetFileInformationByHandle", own)) return error;
  if (InvalidName(own)) return kErrorInvalidName;
  const Ansi key = Key(own);
  if (auto link = links_.find(key);
      link != links_.end() && !hard_links_.count(key) && !aliases_.count(key)) {
    const Entry* target = Find(link->second);
    facts.link = true;
    facts.directory = target ? target->directory : own.back() == '\\';
    // A link has an identity of its own, not its target's; bit 48 sets its number apart from the
    // small numbers that entries get. at() finds the number because AddLink gives one, while hard
    // links, which have none, were excluded above.
    facts.identity = {static_cast<uint32_t>((own[0] | 0x20) - 'a' + 1),
                      (uint64_t{1} << 48) + link_ids_.at(key)};
    return kErrorSuccess;
  }
  const Entry* entry = Find(own);
  if (!entry) return MissingError(own);
  facts.link = false;
  facts.directory = entry->directory;
  facts.identity = IdentityOf(*entry);
  return kErrorSuccess;
}

ErrorCode FakeFileSystem::ListFolder(const Ansi& folder, std::vector<FolderEntry>& entries) const {
  const Ansi full = FullPath(folder);
  if (ErrorCode error = faults_.Check("FindFirstFile", full)) return error;
  if (InvalidName(full)) return kErrorInvalidName;
  const Entry* entry = Find(full);
  if (!entry) return kErrorPathNotFound;
  if (!entry->directory) return kErrorDirectory;
  Ansi prefix = Key(full);
  if (prefix.back() != '\\') prefix += '\\';
  // Takes direct children only: in "C:\A" the key "C:\A\B" counts, and "C:\A\B\C" does not.
  auto directly_in = [&](const Ansi& key) {
    return key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0 &&
           key.find('\\', prefix.size()) == Ansi::npos;
  };
  std::map<Ansi, FolderEntry> found;  // by Key(): in order of the names without regard to case
  for (const auto& [key, e] : entries_)
    if (directly_in(key)) found[key] = {e.path.substr(e.path.rfind('\\') + 1), e.directory, false};
  for (const auto& [key, target] : links_) {
    if (!directly_in(key) || aliases_.count(key)) continue;
    const Entry* to = Find(target);
    // The key gives the name in upper case, used when neither an entry nor link_paths_ has it as
    // it was written.
    Ansi name = key.substr(prefix.size());
    if (auto it = found.find(key); it != found.end()) name = it->second.name;
    if (auto it = link_paths_.find(key); it != link_paths_.end())
      name = it->second.substr(it->second.rfind('\\') + 1);
    found[key] = {name, to && to->directory, !hard_links_.count(key)};
  }
  entries.clear();
  for (auto& [key, e] : found) entries.push_back(std::move(e));
  return kErrorSuccess;
}

// The fake's handle of a folder held open.
class FakeFileSystem::Held : public HeldFolder {
 public:
  Held(FakeFileSystem& files, Ansi key, Ansi path, FileIdentity identity)
      : files_(files), key_(std::move(key)), path_(std::move(path)), identity_(identity) {
    // A folder can be held more than once, so the holders are counted. RemoveDirectory refuses as
    // long as the key is present, which is why the destructor erases it at zero. The file system
    // must outlive the handle.
    files_.held_folders_[key_]++;
  }
  ~Held() override {
    if (--files_.held_folders_[key_] == 0) files_.held_folders_.erase(key_);
  }
  const FileIdentity& Identity() const override { return identity_; }
  ErrorCode FinalPath(Ansi& path) const override {
    path = path_;
    return kErrorSuccess;
  }

 private:
  FakeFileSystem& files_;
  const Ansi key_;
  const Ansi path_;
  const FileIdentity identity_;
};

ErrorCode FakeFileSystem::HoldFolder(const Ansi& path, std::unique_ptr<HeldFolder>& folder) {
  folder.reset();
  // Runs before the path is resolved for use, so a test can exchange the folder or a link on the
  // way. FullPath is called again afterwards to see that change.
  if (before_hold_folder) before_hold_folder(FullPath(path));
  const Ansi full = FullPath(path);
  if (ErrorCode error = faults_.Check("CreateFile", full)) return error;
  if (InvalidName(full)) return kErrorInvalidName;
  const Entry* entry = Find(full);
  if (!entry) return MissingError(full);
  if (!entry->directory) return kErrorDirectory;
  folder = std::make_unique<Held>(*this, Key(full), entry->path, IdentityOf(*entry));
  return kErrorSuccess;
}

uint32_t FakeFileSystem::UserRights(const Ansi& path, const Ansi& sid) const {
  const Ansi full = FullPath(path);
  if (!Find(full)) return 0;
  return sddl::Granted(EffectiveSecurity(full), {sid, "BU", "AU", "WD", "IU"});
}

ErrorCode FakeFileSystem::CopyFile(const Ansi& source, const Ansi& destination,
                                   bool fail_if_exists) {
  const Ansi from = FullPath(source);
  const Ansi to = FullPath(destination);
  if (ErrorCode error = faults_.Check("CopyFile", to)) {
    // The destination is removed only if the source is a file and the destination has a valid
    // place, is neither held nor read-only and is not the source itself. Otherwise the planned
    // error comes back and nothing changes.
    if (faults_.TakeCutShort() && Find(from) && !Find(from)->directory && !FilePlaceError(to) &&
        !HeldError(to) && !ReadOnly(Find(to)) && Key(from) != Key(to)) {
      // Half written, then the disk was full: Windows deletes what it could not complete.
      Remove(to);
      return kErrorDiskFull;
    }
    return error;
  }
  if (InvalidName(from)) return kErrorInvalidName;
  const Entry* entry = Find(from);
  if (!entry) return MissingError(from);
  if (entry->directory) return kErrorAccessDenied;
  if (HeldError(from) == kErrorSharingViolation && !HeldSharingWrites(from))
    return kErrorSharingViolation;
  if (ErrorCode error = FilePlaceError(to)) return error;
  if (Key(from) == Key(to)) return kErrorSharingViolation;  // open for reading and writing
  const Entry* existing = Find(to);
  if (existing && fail_if_exists) return kErrorFileExists;
  if (existing)
    if (auto held = HeldError(to)) return *held;
  if (ReadOnly(existing)) return kErrorAccessDenied;
  const Bytes data = entry->data;  // Store may move the entries
  const uint32_t attributes = entry->attributes;
  if (ErrorCode error = Store(to, data)) {
    Remove(to);  // Windows deletes a destination it could not complete
    return error;
  }
  // Only a new file takes the source's attributes; an overwritten one keeps its own.
  if (!existing) Find(to)->attributes = attributes;
  return kErrorSuccess;
}

ErrorCode FakeFileSystem::DeleteFile(const Ansi& path) {
  const Ansi full = FullPath(path);
  if (ErrorCode error = faults_.Check("DeleteFile", full)) return error;
  if (InvalidName(full)) return kErrorInvalidName;
  const Entry* entry = Find(full);
  if (!entry) return MissingError(full);
  if (entry->directory) return kErrorAccessDenied;
  if (auto held = HeldError(full)) return *held;
  if (ReadOnly(entry)) return kErrorAccessDenied;
  Remove(full);
  return kErrorSuccess;
}

// Compares the entries the names lead to, so a link and its target are the same file. Folders and
// missing files never are, and a planned fault gives false.
bool FakeFileSystem::SameFile(const Ansi& a, const Ansi& b) const {
  const Ansi first = FullPath(a);
  const Ansi second = FullPath(b);
  if (faults_.Check("GetFileInformationByHandle", second)) return false;
  const Entry* one = Find(first);
  const Entry* other = Find(second);
  return one && other && !one->directory && one == other;
}

ErrorCode FakeFileSystem::ReadFile(const Ansi& path, Bytes& data) const {
  if (ErrorCode error = faults_.Check("ReadFile", FullPath(path))) return error;
  return LoadFile(path, data);
}

// Reads without logging a call, so using it directly leaves the indexes in the fault plan as they
// are.
ErrorCode FakeFileSystem::LoadFile(const Ansi& path, Bytes& data) const {
  const Ansi full = FullPath(path);
  if (InvalidName(full)) return kErrorInvalidName;
  const Entry* entry = Find(full);
  if (!entry) return MissingError(full);
  if (entry->directory) return kErrorAccessDenied;
  if (HeldError(full) == kErrorSharingViolation && !HeldSharingWrites(full))
    return kErrorSharingViolation;
  data = entry->data;
  return kErrorSuccess;
}

ErrorCode FakeFileSystem::WriteFile(const Ansi& path, const Bytes& data) {
  const Ansi full = FullPath(path);
  if (ErrorCode error = faults_.Check("WriteFile", full)) {
    // Storing an empty file first runs the usual refusals and gives the old bytes back; then the
    // first half goes in, 4 bytes of 9. Unlike a cut-short copy, the partial file stays.
    if (faults_.TakeCutShort() && StoreFile(full, Bytes()) == kErrorSuccess) {
      Store(full, Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2)));
      return kErrorDiskFull;
    }
    return error;
  }
  return StoreFile(path, data);
}

ErrorCode FakeFileSystem::StoreFile(const Ansi& path, const Bytes& data) {
  const Ansi full = FullPath(path);
  if (ErrorCode error = FilePlaceError(full)) return error;
  // Holds go by path and can be set where there is no file. Such a hold does not stop a new file
  // from being made.
  if (Find(full))
    if (auto held = HeldError(full)) return *held;
  if (ReadOnly(Find(full))) return kErrorAccessDenied;
  return Store(full, data);
}

ErrorCode FakeFileSystem::CreateTemporaryFile(const Ansi& folder, const Ansi& prefix, Ansi& path) {
  const Ansi full = FullPath(folder);
  if (ErrorCode error = faults_.Check("GetTempFileName", full)) return error;
  const Entry* parent = Find(full);
  if (!parent) return kErrorPathNotFound;
  if (!parent->directory) return kErrorDirectory;
  // Takes the first free number, so the names are predictable: the prefix "setup" in "C:\T" gives
  // "C:\T\set1.tmp", then "C:\T\set2.tmp" while the first is still there. The empty file made here
  // is what keeps its name taken.
  for (unsigned number = 1; number <= 0xFFFF; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "%X.tmp", number);
    const Ansi candidate = full + (full.back() == '\\' ? "" : "\\") + prefix.substr(0, 3) + name;
    if (Find(candidate)) continue;
    if (ErrorCode error = Store(candidate, Bytes())) return error;
    path = candidate;
    return kErrorSuccess;
  }
  return kErrorFileExists;
}

ErrorCode FakeFileSystem::ReplaceFile(const Ansi& source, const Ansi& target) {
  return Rename(source, target, "ReplaceFile", true);
}

ErrorCode FakeFileSystem::MoveFile(const Ansi& source, const Ansi& target) {
  return Rename(source, target, "MoveFile", false);
}

// Does the work of ReplaceFile and MoveFile, both of which overwrite an existing target. They
// differ in the name logged for faults and in whether the target's attributes and security outlive
// its contents.
ErrorCode FakeFileSystem::Rename(const Ansi& source, const Ansi& target, std::string_view call,
                                 bool keep_replaced) {
  const Ansi from = FullPath(source);
  const Ansi to = FullPath(target);
  if (ErrorCode error = faults_.Check(call, to)) return error;
  if (InvalidName(from) || InvalidName(to)) return kErrorInvalidName;
  const Entry* entry = Find(from);
  if (!entry) return MissingError(from);
  if (entry->directory) return kErrorAccessDenied;
  if (ErrorCode error = FilePlaceError(to)) return error;
  if (Key(from) == Key(to)) return kErrorSuccess;
  // Network paths all have the root "\\" and so count as one device.
  if (Key(from.substr(0, RootLength(from))) != Key(to.substr(0, RootLength(to))))
    return kErrorNotSameDevice;
  // A program's file that runs can be renamed; one open without sharing cannot.
  const std::optional<ErrorCode> source_held = HeldError(from);
  if (source_held == kErrorSharingViolation && !HeldSharingWrites(from))
    return kErrorSharingViolation;
  const Entry* replaced = Find(to);
  // Replacing a file that is open is refused, whatever sharing it was opened with.
  if (replaced)
    if (auto held = HeldError(to)) return *held;
  if (ReadOnly(replaced)) return kErrorAccessDenied;

  // Copied before anything is erased, because entry and replaced point into the map that the steps
  // below change.
  Entry moved = *entry;
  moved.path = to;
  if (replaced && keep_replaced) {
    // The replaced file's identity stays: what was set on it.
    moved.attributes = replaced->attributes;
    moved.security = replaced->security;
  }
  // Remove gives the replaced file's bytes back to the free space. The source is erased directly
  // instead, since its bytes only change their place.
  Remove(to);
  entries_.erase(Key(from));
  entries_[Key(to)] = std::move(moved);
  // A hold goes with the file to its new name, so that after a running program's file is renamed,
  // a new file can be put at the old path.
  const std::optional<HoldState> hold =
      held_.count(Key(from)) ? std::optional<HoldState>(held_[Key(from)]) : std::nullopt;
  held_.erase(Key(from));
  if (hold) held_[Key(to)] = *hold;
  return kErrorSuccess;
}

ErrorCode FakeFileSystem::RemoveDirectory(const Ansi& path) {
  const Ansi full = FullPath(path);
  if (ErrorCode error = faults_.Check("RemoveDirectory", full)) return error;
  if (InvalidName(full)) return kErrorInvalidName;
  const Entry* entry = Find(full);
  if (!entry) return MissingError(full);
  if (!entry->directory) return kErrorDirectory;
  const Ansi key = Key(full);
  if (full.size() <= RootLength(full)) return kErrorAccessDenied;  // a drive's root
  if (held_folders_.count(key)) return kErrorSharingViolation;
  // The keys are sorted, so the first one not below "C:\A\" shows whether "C:\A" holds anything.
  // With the backslash included, "C:\AB" does not count as inside.
  auto below = entries_.lower_bound(key + "\\");
  if (below != entries_.end() && below->first.compare(0, key.size() + 1, key + "\\") == 0)
    return kErrorDirNotEmpty;
  entries_.erase(key);
  return kErrorSuccess;
}

// Overwrites a file that must already exist. A file held with shared writes can be written this
// way, while StoreFile and a rename onto it are refused.
ErrorCode FakeFileSystem::RewriteFile(const Ansi& path, const Bytes& data) {
  const Ansi full = FullPath(path);
  if (ErrorCode error = faults_.Check("WriteFile", full)) return error;
  if (InvalidName(full)) return kErrorInvalidName;
  Entry* entry = Find(full);
  if (!entry) return MissingError(full);
  if (entry->directory) return kErrorAccessDenied;
  if (auto held = HeldError(full); held && !HeldSharingWrites(full)) return *held;
  if (ReadOnly(entry)) return kErrorAccessDenied;
  // The room is taken before the old text is touched.
  if (free_space != kUnlimited && data.size() > entry->data.size() &&
      data.size() - entry->data.size() > free_space)
    return kErrorDiskFull;
  // Does not run out of room: the check above counted only the growth, and Store gives the old
  // bytes back before it takes the new ones.
  return Store(full, data);  // the file stays what it was, with its attributes and security
}

// The fake's handle of a file open for appending: it names the file it opened, wherever that
// is moved to meanwhile by name.
class FakeFileSystem::Appended : public AppendedFile {
 public:
  Appended(FakeFileSystem& files, Ansi full_path) : files_(files), path_(std::move(full_path)) {}
  ErrorCode Append(const Bytes& lead, const Bytes& data) override {
    if (ErrorCode error = files_.faults_.Check("AppendFile", path_)) return error;
    Bytes contents;
    if (const Entry* entry = files_.Find(path_)) contents = entry->data;
    // lead goes in front only while the file is empty, so it is written once. If the file has gone
    // meanwhile, it is made again and starts with lead.
    if (contents.empty()) contents = lead;
    contents.insert(contents.end(), data.begin(), data.end());
    // The whole text is stored again, but as the old bytes are given back first, only the added
    // ones need room. What fits of them stays when the disk is full.
    return files_.Store(path_, contents);
  }

 private:
  FakeFileSystem& files_;
  const Ansi path_;
};

ErrorCode FakeFileSystem::OpenForAppending(const Ansi& path, std::unique_ptr<AppendedFile>& file) {
  file.reset();
  const Ansi full = FullPath(path);
  if (ErrorCode error = faults_.Check("CreateFile", full)) return error;
  if (ErrorCode error = FilePlaceError(full)) return error;
  // The path as written, to be compared with where it leads. With "C:\L" leading to "C:\T", the
  // file "C:\L\log" has the own name "C:\L\LOG" but the full path "C:\T\log", and is refused.
  const Ansi own_name = Key(LexicalPath(path));
  if (auto link = links_.find(own_name); link != links_.end() && !hard_links_.count(own_name))
    return kErrorReparsePoint;
  // A link in a folder above (a junction, a short name, a drive letter given to a folder) puts
  // the file elsewhere than the path names: refused before anything is made there.
  if (!hard_links_.count(own_name) && Key(full) != own_name) return kErrorNotTheFileNamed;
  if (const Entry* entry = Find(full)) {
    if (auto held = HeldError(full); held && !HeldSharingWrites(full)) return *held;
    if (ReadOnly(entry)) return kErrorAccessDenied;
    // Finds any hard link to the file, whether it was opened by that link or by its first name.
    for (const auto& [name, is_hard] : hard_links_)
      if (is_hard && Key(links_.at(name)) == Key(full)) return kErrorTooManyLinks;
  } else if (ErrorCode error = Store(full, Bytes())) {
    return error;
  }
  file = std::make_unique<Appended>(*this, full);
  return kErrorSuccess;
}

void FakeFileSystem::AddFile(const Ansi& path, std::string_view contents) {
  AddFile(path, Bytes(contents.begin(), contents.end()));
}

// Sets a file up directly: no call is logged, no hold is asked and no free space is taken. Missing
// folders above are made, and a file already there keeps its attributes and security.
void FakeFileSystem::AddFile(const Ansi& path, const Bytes& contents) {
  const Ansi full = FullPath(path);
  AddDirectory(Parent(full));
  Entry& entry = entries_[Key(full)];
  if (entry.path.empty()) entry.path = full;
  entry.directory = false;
  entry.data = contents;
}

void FakeFileSystem::AddDirectory(const Ansi& path) {
  const Ansi full = FullPath(path);
  for (size_t end = RootLength(full);;) {
    const Ansi folder = full.substr(0, end);
    Entry& entry = entries_[Key(folder)];
    if (entry.path.empty()) entry.path = folder;
    entry.directory = true;
    // Tested after the entry is made, so that a root alone, where end starts at the full length,
    // gets its entry too.
    if (end >= full.size()) break;
    end = std::min(full.find('\\', end + 1), full.size());
  }
}

std::optional<Bytes> FakeFileSystem::Contents(const Ansi& path) const {
  const Entry* entry = Find(path);
  if (!entry || entry->directory) return std::nullopt;
  return entry->data;
}

std::optional<std::string> FakeFileSystem::Text(const Ansi& path) const {
  auto data = Contents(path);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

std::vector<Ansi> FakeFileSystem::List() const {
  std::vector<Ansi> out;
  // Folders get a backslash at the end so that callers can tell them from files; a root has one
  // already. The order is that of the keys.
  for (const auto& [key, entry] : entries_)
    out.push_back(entry.directory && entry.path.back() != '\\' ? entry.path + "\\" : entry.path);
  return out;
}

void FakeFileSystem::Hold(const Ansi& path, ErrorCode error) {
  held_[Key(FullPath(path))] = {error, false};
}

// Reading, RewriteFile, appending and renaming the file still work under this hold; deleting it,
// replacing it and StoreFile do not.
void FakeFileSystem::HoldSharingWrites(const Ansi& path) {
  held_[Key(FullPath(path))] = {kErrorSharingViolation, true};
}

void FakeFileSystem::AddLink(const Ansi& link, const Ansi& target) {
  // Kept without a trailing backslash, so that a drive's root links like any folder.
  auto bare = [](Ansi path) {
    if (path.back() == '\\') path.pop_back();
    return path;
  };
  const Ansi key = Key(bare(LexicalPath(link)));
  // Resolved with the links known at this moment. Links added later on the target's path are
  // followed by the further rounds in FullPath.
  links_[key] = bare(FullPath(target));
  link_ids_[key] = next_id_++;
  link_paths_[key] = bare(LexicalPath(link));
}

// Another name that does not show as a link: paths through it resolve as through a link, but
// Inspect reports the target and ListFolder leaves the name out.
void FakeFileSystem::AddAlias(const Ansi& alias, const Ansi& target) {
  AddLink(alias, target);
  Ansi key = Key(LexicalPath(alias));
  if (key.size() > 3 && key.back() == '\\') key.pop_back();
  aliases_[key] = true;
}

// The name counts as the file itself, so Inspect gives it the identity of the target, and it needs
// no number of its own.
void FakeFileSystem::AddHardLink(const Ansi& link, const Ansi& target) {
  const Ansi name = Key(LexicalPath(link));
  links_[name] = FullPath(target);
  hard_links_[name] = true;
}

// Sets attributes without a logged call or a planned fault, unlike WriteAttributes. A missing path
// is ignored.
void FakeFileSystem::SetAttributes(const Ansi& path, uint32_t attributes) {
  if (Entry* entry = Find(path)) entry->attributes = attributes;
}

uint32_t FakeFileSystem::Attributes(const Ansi& path) const {
  const Entry* entry = Find(path);
  return entry ? entry->attributes : 0;
}

// Stores the descriptor as given, without the checks and the inheritance rule of SetSecurityAs.
void FakeFileSystem::SetSecurity(const Ansi& path, const Ansi& descriptor) {
  if (Entry* entry = Find(path)) entry->security = descriptor;
}

// Gives only what is stored with the entry, so the text is empty where the rights come from the
// parent; ReadSecurity gives those in force.
Ansi FakeFileSystem::Security(const Ansi& path) const {
  const Entry* entry = Find(path);
  return entry ? entry->security : Ansi();
}

void FakeFileSystem::Release(const Ansi& path) {
  held_.erase(Key(FullPath(path)));
}

}  // namespace vx::os
