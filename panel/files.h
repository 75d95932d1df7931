#pragma once
// The panel's files on disk: the existence test, the settings file's read and
// the whole-or-nothing write.
#include <string>

#include "panel/settings.h"

namespace panel {

// The existence test: a regular file of exactly that name in the current
// folder, symbolic links followed (every one, whatever the system's rule for
// links in shared folders is set to).
bool file_exists(const char* name);

// Reads the settings record from the file, only as far as the record goes and
// at most kSettingsReadCap bytes, through the links a save would follow.
// Throws forms::RuntimeError: "Path/File access error" when the file cannot be
// opened or read, "Out of memory" past the cap, or the reader's and the record
// check's errors.
SettingsRecord read_settings_file(const char* name);

// Writes the whole file or nothing: a temporary file in the same folder, synced
// and renamed over the old one. Where the folder takes no new file but the
// existing file is writable, the file is rewritten in place instead, so that
// it still holds its old bytes or its new ones whatever fails or whatever
// signal comes. A symbolic link stays a link and the file it names is
// written, created when missing; a link in a sticky folder that everyone may
// write, the file's or a folder's on the way, is followed only when it
// belongs to this user or to the folder's owner, and a file with a second
// name in a folder of another user's is not written in place. Throws
// forms::RuntimeError with "Path/File access error", "Permission denied" or
// "Disk full"; after a refusal the old file is exactly as it was.
void write_file_whole(const char* name, const std::string& bytes);

}  // namespace panel
