/*
 * Prepares runs under another user id, either as a command line that starts with setpriv or as a
 * forked child that changes its own ids. When the tests run as root, programs are first copied to
 * a folder others can reach, and the copies are shared by all callers in the process. Callers ask
 * no_refused_user first, since as_refused_user does not report a copy that failed.
 */
#include "tests/support/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "tests/support/temp_dir.h"

// Where a sanitizer writes its reports from now on; present only in a
// process built with a sanitizer.
extern "C" void __sanitizer_set_report_path(const char* path) __attribute__((weak));

namespace support {
namespace {

// Copies of files in a folder every user can reach.
class ReachableCopies {
 public:
  static std::string of(const std::string& path) {
    static ReachableCopies copies;
    return copies.copy(path);
  }

 private:
  // Only a copy that worked is remembered; after a failure the next call tries again.
  std::string copy(const std::string& path) {
    if (auto it = copies_.find(path); it != copies_.end()) return it->second;
    if (!folder_) {
      folder_ = std::make_unique<TempDir>();
      chmod(folder_->path().c_str(), 0755);
    }
    const std::string to = folder_->file(path.substr(path.rfind('/') + 1));
    std::error_code ec;
    std::filesystem::copy_file(path, to, std::filesystem::copy_options::overwrite_existing, ec);
    // Checks the whole path and not just the copy, because a closed folder above the temporary one
    // would also shut the other user out.
    if (ec || chmod(to.c_str(), 0755) != 0 || !others_reach(to)) return "";
    return copies_[path] = to;
  }
  std::unique_ptr<TempDir> folder_;
  std::map<std::string, std::string> copies_;
};

// The folder, ending in '/', that another user's sanitizer reports go to, or
// "" outside `make test`'s sanitizer run.
std::string others_log() {
  const char* dir = std::getenv("MERIDOCK_SANITIZER_LOG_OTHERS");
  return dir && *dir ? std::string(dir) + "/" : std::string();
}

// A sanitizer's options with its reports in `path`.
std::string with_log_path(const std::string& options, const std::string& path) {
  // Drops any log_path already given and adds the new one last: "log_path=/a:halt_on_error=1" with
  // "/b/asan" becomes "halt_on_error=1:log_path=/b/asan". Empty options give the new log_path
  // alone.
  std::string out;
  for (std::size_t at = 0; at <= options.size();) {
    const std::size_t end = std::min(options.find(':', at), options.size());
    const std::string option = options.substr(at, end - at);
    if (!option.empty() && option.rfind("log_path=", 0) != 0) out += option + ":";
    at = end + 1;
  }
  return out + "log_path=" + path;
}

}  // namespace

// Takes an absolute path and cuts it at the last '/' until nothing is left: "/a/b/f", "/a/b",
// "/a". A folder needs only the search bit for others, a file at the end the read bit as well.
bool others_reach(const std::string& path) {
  for (std::string at = path; !at.empty(); at = at.substr(0, at.rfind('/'))) {
    struct stat st;
    if (stat(at.c_str(), &st) != 0) return false;
    if ((st.st_mode & S_IXOTH) == 0 ||
        (at == path && !S_ISDIR(st.st_mode) && !(st.st_mode & S_IROTH)))
      return false;
  }
  return true;
}

std::string for_refused_user(const std::string& path) {
  return geteuid() == 0 ? ReachableCopies::of(path) : path;
}

std::vector<std::string> as_user(uid_t uid, std::vector<std::string> argv, const EnvChanges& env) {
  const std::string id = std::to_string(uid);
  std::vector<std::string> run = {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
  if (const std::string log = others_log(); !log.empty()) {
    run.push_back("env");
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      const auto given = env.find(name);
      // An entry in `env` wins over this process's environment, and an entry without a value means
      // the variable is unset, so nothing is passed on for it.
      const char* options = given == env.end() ? std::getenv(name)
                            : given->second    ? given->second->c_str()
                                               : nullptr;
      if (options)
        run.push_back(std::string(name) + "=" +
                      with_log_path(options, log + (name[0] == 'A' ? "asan" : "ubsan")));
    }
  }
  run.insert(run.end(), argv.begin(), argv.end());
  return run;
}

// Without root the command stays as it is, since folder permissions already bind this user.
std::vector<std::string> as_refused_user(std::vector<std::string> argv, const std::string& program,
                                         const EnvChanges& env) {
  if (geteuid() != 0) return argv;
  for (std::string& a : argv)
    if (a == program) a = for_refused_user(program);
  return as_user(kNobody, std::move(argv), env);
}

std::string no_refused_user(const std::string& program) {
  if (geteuid() != 0) return "";
  if (access("/usr/bin/setpriv", X_OK) != 0)
    return "running as root without setpriv: every folder is writable";
  if (for_refused_user(program).empty())
    return "no folder that nobody can reach for a copy of the program (TMPDIR)";
  return "";
}

// Exit status 0 means the whole message was written. A failed change of ids still exits with 0, so
// its own message reaches the caller instead of "child died".
std::string in_child(const std::function<std::string()>& f, bool as_nobody) {
  int p[2];
  if (pipe(p) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    std::string message = "child setup failed";
    const bool become = as_nobody && geteuid() == 0;
    if (const std::string log = others_log(); become && !log.empty() && __sanitizer_set_report_path)
      __sanitizer_set_report_path((log + "child").c_str());
    // The group has to change first: once the user id is given up, the process may no longer set
    // its group.
    if (!become || (setgid(kNobody) == 0 && setuid(kNobody) == 0)) message = f();
    ssize_t written = write(p[1], message.data(), message.size());
    // _exit skips static destructors, which would otherwise remove the folder of copies the parent
    // still uses.
    _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  // While the parent holds a write end open, its read would never see the end. It also reads
  // everything before waiting, because a child with a message larger than the pipe's buffer blocks
  // until it is read.
  close(p[1]);
  std::string message;
  char buf[256];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;)
    message.append(buf, static_cast<std::size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? message : "child died";
}

// Looks through 61000 to 64999 and throws from at() when fewer than two ids are free.
std::pair<uid_t, uid_t> two_unused_uids() {
  std::vector<uid_t> found;
  for (uid_t u = 61000; found.size() < 2 && u < 65000; ++u)
    if (!getpwuid(u) && !getgrgid(u)) found.push_back(u);
  return {found.at(0), found.at(1)};
}

}  // namespace support
