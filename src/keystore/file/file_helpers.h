#pragma once
// The wallet file's crash-tolerant write: the bytes go to a temporary sibling
// named after the second, are forced to the disk and renamed over the file;
// a load first settles the temporary files an interrupted save left behind.
#include <string>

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

// Writes `bytes` to `name` + "." + whole seconds since 1970, owner-only
// (0600: the file holds sealed secrets and a check hash that allows guessing
// offline), forces them to the disk and renames the temporary file over
// `name` in one step, so that `name` always holds a whole old or new content.
// Two saves of one name must not overlap: within a second they share the
// temporary file. A failure before the rename leaves `name` as it was.
Failure SaveFile(const std::string& name, ByteView bytes);

// Settles the temporary files of interrupted saves, exactly the siblings
// `name` + "." + one or more decimal digits (the name is taken literally,
// never as a pattern): when `name` exists they are deleted in byte order
// (the first failure stops), otherwise the first in byte order becomes `name`.
Failure RenameTempFile(const std::string& name);

}  // namespace keystore::file
