// Maintainers' tool: makes the key pair that signs the launcher's updates.
//
//   updater_keygen <secret key file> <public key file>
//
// The secret key file is sealed with a password and created with mode 0600;
// an existing file is never overwritten. Keep it out of the repository. The
// last line printed is the public key in the form the launcher builds in
// (kUpdaterPublicKey in desktop/src/lib/app_context.cpp).
#include <fcntl.h>
#include <unistd.h>

#include "updater_keyfile.h"

namespace {

bool write_new_file(const std::string& path, const std::string& text, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace mbl;
  if (argc != 3) {
    std::cerr << "usage: updater_keygen <secret key file> <public key file>\n";
    return 2;
  }
  if (sodium_init() < 0) return 1;
  const std::string password = tools::read_password("Password for the new secret key: ");
  if (password.empty()) {
    std::cerr << "updater_keygen: a password is required\n";
    return 1;
  }
  if (!std::getenv("MOSSBELL_UPDATER_PASSWORD") && tools::read_password("Password again: ") != password) {
    std::cerr << "updater_keygen: the passwords differ\n";
    return 1;
  }

  const auto pair = signing::generate_key_pair();
  const auto sealed = tools::seal_secret_key(pair.secret_key, password);
  if (!sealed) {
    std::cerr << "updater_keygen: " << sealed.error() << "\n";
    return 1;
  }
  if (!write_new_file(argv[1], *sealed, 0600)) {
    std::cerr << "updater_keygen: cannot create " << argv[1] << " (it must not exist yet)\n";
    return 1;
  }
  const std::string public_file = signing::public_key_file(pair.public_key);
  if (!write_new_file(argv[2], public_file, 0644)) {
    std::cerr << "updater_keygen: cannot create " << argv[2] << " (it must not exist yet)\n";
    return 1;
  }
  std::cout << "key id " << signing::key_id_text(pair.public_key.id) << "\n"
            << signing::base64_text(public_file) << "\n";
  return 0;
}
