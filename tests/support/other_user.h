#pragma once
// Runs what a test runs as another user than the one running the tests:
// where the tests run as root, whose powers would hide what a test looks for
// (root writes into any folder), as `nobody` or a user of its own. Such a
// user may not reach the build folder (a clone in a 0700 folder, or in
// root's home), so it runs copies of the files in a folder every user can
// reach, and the sanitizers' reports of its runs go where it may write
// (MERIDOCK_SANITIZER_LOG_OTHERS, which `make test` reads too).
#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

inline constexpr uid_t kNobody = 65534;

// Whether every user may pass through each folder of the path (and read and
// run the file at its end).
bool others_reach(const std::string& path);

// The file as a test names it to another user than root: a copy in a folder
// every user can reach when the tests run as root (made once in a process,
// removed when it ends; "" where there is no such folder), else the file
// itself.
std::string for_refused_user(const std::string& path);

// The command line that runs `argv` as the user `uid` (and its group of the
// same number, no other groups), its sanitizers' reports where that user may
// write them. `env` is what the run gets on top of this process's environment:
// the sanitizers' options it sets are kept, their report path changed.
using EnvChanges = std::map<std::string, std::optional<std::string>>;
std::vector<std::string> as_user(uid_t uid, std::vector<std::string> argv,
                                 const EnvChanges& env = {});

// The command that runs `program` (argv's entries equal to it) as a user
// whom a folder of mode 0555 refuses new files: this user, or nobody when
// the tests run as root, running a reachable copy.
std::vector<std::string> as_refused_user(std::vector<std::string> argv, const std::string& program,
                                         const EnvChanges& env = {});
// Why no such user can be had here for `program`, or "" when one can.
std::string no_refused_user(const std::string& program);

// Runs `f` in a forked child and hands back the message it returns ("child
// died" when it did not come back). With `as_nobody`, a child of root first
// becomes nobody, so that permissions hold.
std::string in_child(const std::function<std::string()>& f, bool as_nobody = false);

// Two user ids that no account (and no group) has, for the owners of a test's files.
std::pair<uid_t, uid_t> two_unused_uids();

}  // namespace support
