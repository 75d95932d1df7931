/*
 * Makes a uniquely named folder for a test and removes it with its contents when the object goes.
 * The file operations resolve their names through file(), under path_. A folder that cannot be
 * made throws, while errors during removal are dropped so that the destructor does not throw.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support {
namespace {

namespace fs = std::filesystem;

// Every folder under `dir` (the links among them not followed) opened to its
// owner again, so that its entries can be removed.
void open_up(const fs::path& dir) {
  std::error_code ec;
  // Comes before the listing, because a folder its owner cannot read cannot be iterated.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow,
                  ec);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->symlink_status(ec).type() == fs::file_type::directory) open_up(it->path());
}

}  // namespace

TempDir::TempDir(const std::string& base) {
  const char* tmpdir = getenv("TMPDIR");
  const std::string in = !base.empty() ? base : tmpdir && *tmpdir ? tmpdir : "/tmp";
  // mkdtemp replaces the six X in place, so tmpl then holds the real path.
  std::string tmpl = in + "/meridock-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp in " + in + ": " + strerror(errno));
  path_ = tmpl;
}

TempDir::~TempDir() {
  open_up(path_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempDir::write(std::string_view name, std::string_view bytes, bool executable) const {
  std::string p = file(name);
  {
    // The inner block closes the stream, so the bytes are written out before the mode changes and
    // the caller runs or reads the file.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  if (executable) chmod(p.c_str(), 0755);
}

std::optional<std::string> TempDir::read(std::string_view name) const {
  std::ifstream f(file(name), std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempDir::exists(std::string_view name) const {
  std::error_code ec;
  return std::filesystem::exists(file(name), ec);
}

}  // namespace support
