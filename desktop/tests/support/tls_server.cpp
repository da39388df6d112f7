#include "support/tls_server.h"

#include "support/temp_dir.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace mbl::testing {
namespace {

// Deleters that let unique_ptr free OpenSSL objects with OpenSSL's own functions on every path,
// including the throws from need.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct ExtFree {
  void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};

void need(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("self-signed certificate: ") + what);
}

// The writer must return 1 on success, as the PEM_write functions do. The file is closed before a
// failure throws.
void write_pem(const std::filesystem::path& path, auto&& writer) {
  FILE* f = std::fopen(path.c_str(), "w");
  need(f != nullptr, "cannot write PEM file");
  const bool ok = writer(f) == 1;
  std::fclose(f);
  need(ok, "PEM write failed");
}

// A P-256 key and a one-day certificate for 127.0.0.1, signed by itself.
void make_self_signed(const std::filesystem::path& cert_path, const std::filesystem::path& key_path) {
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  need(key != nullptr, "key generation failed");
  std::unique_ptr<X509, CertFree> cert(X509_new());
  need(cert != nullptr, "X509_new failed");
  // Version value 2 means X.509 v3, which allows the subjectAltName extension.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Validity starts one minute in the past, so a small clock difference cannot make the
  // certificate not yet valid, and ends 24 hours ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                             -1, 0);
  // Issuer equals subject, and the certificate is then signed with its own key.
  X509_set_issuer_name(cert.get(), name);
  // The address matches, so only the missing trust can make a client refuse.
  std::unique_ptr<X509_EXTENSION, ExtFree> san(
      X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, const_cast<char*>("IP:127.0.0.1")));
  need(san != nullptr && X509_add_ext(cert.get(), san.get(), -1) == 1, "subjectAltName failed");
  X509_set_pubkey(cert.get(), key.get());
  need(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing failed");
  write_pem(cert_path, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
  write_pem(key_path, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
}

}  // namespace

// Heap-held through state_, so the handler and thread lambdas can capture a reference that stays
// in place for the server's lifetime.
struct SelfSignedTlsServer::State {
  TempDir dir;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  // Atomic because the handler increments it on the server thread while tests read it from theirs.
  std::atomic<int> served{0};
};

SelfSignedTlsServer::SelfSignedTlsServer() : state_(std::make_unique<State>()) {
  auto& st = *state_;
  const auto cert = st.dir / "cert.pem";
  const auto key = st.dir / "key.pem";
  make_self_signed(cert, key);
  // Both PEM files live in st.dir, which exists as long as the state does.
  st.server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  if (!st.server->is_valid()) throw std::runtime_error("TLS server: certificate not accepted");
  st.server->Get(".*", [&st](const httplib::Request&, httplib::Response& res) {
    ++st.served;
    res.set_content("ok", "text/plain");
  });
  // The OS picks the port. A result of zero or less means binding failed.
  st.port = st.server->bind_to_any_port("127.0.0.1");
  if (st.port <= 0) throw std::runtime_error("TLS server: no port");
  // The spin-wait below ensures the server is running, and url() usable, once the constructor
  // returns.
  st.thread = std::thread([&st] { st.server->listen_after_bind(); });
  while (!st.server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

SelfSignedTlsServer::~SelfSignedTlsServer() {
  // stop makes listen_after_bind return, so the join can finish.
  state_->server->stop();
  if (state_->thread.joinable()) state_->thread.join();
}

std::string SelfSignedTlsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(state_->port) + path;
}

int SelfSignedTlsServer::requests_served() const { return state_->served.load(); }

std::optional<std::string> SelfSignedTlsServer::get_unchecked(const std::string& path) const {
  httplib::SSLClient client("127.0.0.1", state_->port);
  // Verification is off, so the request succeeds despite the untrusted certificate. A failed
  // request or any status other than 200 gives nullopt.
  client.enable_server_certificate_verification(false);
  auto res = client.Get(path);
  if (!res || res->status != 200) return std::nullopt;
  return res->body;
}

}  // namespace mbl::testing
