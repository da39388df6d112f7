// Maintainers' tool: signs a release of the launcher's executable.
//
//   updater_sign [--prehash] <secret key file> <file> [trusted comment]
//
// Writes <file>.sig (the signature file) and prints the text that goes into
// the release manifest's `signature` field. --prehash signs the file's
// BLAKE2b-512 digest instead of the file itself (for very large files).
#include <chrono>
#include <filesystem>
#include <vector>

#include "updater_keyfile.h"

int main(int argc, char** argv) {
  using namespace mbl;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto algorithm = signing::Algorithm::plain;
  if (!args.empty() && args.front() == "--prehash") {
    algorithm = signing::Algorithm::prehashed;
    args.erase(args.begin());
  }
  if (args.size() != 2 && args.size() != 3) {
    std::cerr << "usage: updater_sign [--prehash] <secret key file> <file> [trusted comment]\n";
    return 2;
  }
  if (sodium_init() < 0) return 1;
  const auto key_text = tools::read_text_file(args[0]);
  const auto data = tools::read_text_file(args[1]);
  if (!key_text || !data) {
    std::cerr << "updater_sign: " << (key_text ? data.error() : key_text.error()) << "\n";
    return 1;
  }
  const auto key = tools::open_secret_key(*key_text, tools::read_password("Password of the secret key: "));
  if (!key) {
    std::cerr << "updater_sign: " << key.error() << "\n";
    return 1;
  }
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const std::string comment = args.size() == 3 ? args[2]
                                               : "timestamp:" + std::to_string(now) + "\tfile:" +
                                                     std::filesystem::path(args[1]).filename().string();
  const auto signature = signing::sign(*data, *key, algorithm, comment);
  if (!signature) {
    std::cerr << "updater_sign: " << signature.error() << "\n";
    return 1;
  }
  std::ofstream out(args[1] + ".sig", std::ios::binary | std::ios::trunc);
  if (!(out << *signature) || !out.flush()) {
    std::cerr << "updater_sign: cannot write " << args[1] << ".sig\n";
    return 1;
  }
  std::cout << signing::base64_text(*signature) << "\n";
  return 0;
}
