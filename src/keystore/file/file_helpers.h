#pragma once
// The wallet file's crash-tolerant write: the bytes go to a new temporary
// sibling `name.<random digits>`, are forced to the disk and renamed over the
// file; a load first settles the temporary files an interrupted save left
// behind, when they are ours.
#include <functional>
#include <string>
#include <vector>

#include "keystore/common/bytes.h"
#include "keystore/common/results.h"

namespace keystore::file {

// The directory part of a path; "." for a bare name.
std::string DirOf(const std::string& path);

// Whether the path exists; any failure other than "does not exist" comes
// back with false.
ValueWithFailure<bool> PathExists(const std::string& path);

// Creates the directory and its missing parents (0777 less the umask) unless
// the path exists, whatever it is.
Failure CheckCreateDir(const std::string& dir);

// Replace: the file is replaced whatever it held. CreateOnly: the save fails
// when `name` exists by the time the file is published (two creators of one
// name: exactly one gets it).
enum class SaveMode { Replace, CreateOnly };

// The digits after `name.` of the next temporary file to try.
using TempSuffixes = std::function<std::string()>;
// 19 decimal digits from the secure random source.
std::string RandomDigits();

// Writes `bytes` to a new temporary sibling `name` + "." + digits, made with
// O_EXCL and O_NOFOLLOW (a name planted beforehand, a symbolic link above
// all, is never written through) and owner-only (0600: the file holds sealed
// secrets), forces them to the disk, renames the temporary file over `name`
// in one step and forces the directory, so that `name` always holds a whole
// old or new content. Every failure removes the temporary file and leaves
// `name` as it was.
Failure SaveFile(const std::string& name, ByteView bytes, SaveMode mode = SaveMode::Replace,
                 const TempSuffixes& suffixes = RandomDigits);

// What a load settles: the temporary files to remove (when `name` exists), or
// the one that becomes `name` (when it does not). Only the siblings `name` +
// "." + one or more decimal digits (the name is taken literally, never as a
// pattern) that are regular files of this user count: a symbolic link or
// another user's file is never renamed or removed.
struct SettlePlan {
  std::vector<std::string> remove;  // in byte order
  std::string adopt;                // the first in byte order, or empty
  bool empty() const { return remove.empty() && adopt.empty(); }
};
ValueWithFailure<SettlePlan> PlanSettle(const std::string& name);

// Carries the plan out: removes in order (the first failure stops), or
// renames the adopted file to `name`.
Failure RenameTempFile(const std::string& name);

}  // namespace keystore::file
