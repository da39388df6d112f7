// MossBell's default config.yaml, byte for byte. The text is plain ASCII with
// LF line ends and no comments; scalars that YAML would otherwise read as
// something else ('[::]', 'null', empty texts) are single-quoted.
#include "mossbell/bellconfig/default_config.h"

#include <algorithm>
#include <array>

namespace mbl {
namespace {

// The basic-auth password is spliced in from its one definition, so the
// template and the option defaults cannot drift apart. It must stay a plain
// YAML scalar.
constexpr std::string_view kBeforePassword = R"yaml(dataRoot: ./
listen: true
listenAddress:
  ipv4: 0.0.0.0
  ipv6: '[::]'
protocol:
  ipv4: true
  ipv6: true
dnsPreferIPv6: false
browserLaunch:
  enabled: true
  browser: default
  hostname: auto
  port: -1
  avoidLocalhost: false
port: 11451
heartbeatInterval: 0
ssl:
  enabled: false
  certPath: ./certs/cert.pem
  keyPath: ./certs/privkey.pem
  keyPassphrase: ''
whitelistMode: true
enableForwardedWhitelist: true
whitelist:
- ::1
- 127.0.0.1
whitelistDockerHosts: true
basicAuthMode: false
basicAuthUser:
  username: user
  password: )yaml";

constexpr std::string_view kAfterPassword = R"yaml(
enableCorsProxy: false
cors:
  enabled: false
  origin:
  - 'null'
  methods:
  - OPTIONS
  allowedHeaders: []
  exposedHeaders: []
  credentials: false
  maxAge: null
requestProxy:
  enabled: false
  url: socks5://username:password@example.com:1080
  bypass:
  - localhost
  - 127.0.0.1
  - ::1
enableUserAccounts: false
enableDiscreetLogin: false
perUserBasicAuth: false
sso:
  autheliaAuth: false
  authentikAuth: false
hostWhitelist:
  enabled: false
  scan: true
  hosts: []
sessionTimeout: -1
disableCsrfProtection: false
securityOverride: false
logging:
  enableAccessLog: true
  minLogLevel: 0
rateLimiting:
  preferRealIpHeader: false
backups:
  common:
    numberOfBackups: 50
  chat:
    enabled: true
    checkIntegrity: true
    maxTotalBackups: -1
    throttleInterval: 10000
thumbnails:
  enabled: true
  format: jpg
  quality: 95
  dimensions:
    bg:
    - 160
    - 90
    avatar:
    - 96
    - 144
    persona:
    - 96
    - 144
performance:
  lazyLoadCharacters: false
  memoryCacheCapacity: 100mb
  useDiskCache: true
cacheBuster:
  enabled: false
  userAgentPattern: ''
allowKeysExposure: false
skipContentCheck: false
whitelistImportDomains:
- localhost
- cdn.discordapp.com
- files.catbox.moe
- raw.githubusercontent.com
- ghfast.top
requestOverrides: []
extensions:
  enabled: true
  autoUpdate: true
  models:
    autoDownload: true
    classification: Cohee/distilbert-base-uncased-go-emotions-onnx
    captioning: Xenova/vit-gpt2-image-captioning
    embedding: Cohee/jina-embeddings-v2-base-en
    speechToText: Xenova/whisper-small
    textToSpeech: Xenova/speecht5_tts
enableDownloadableTokenizers: true
promptPlaceholder: '[Start a new chat]'
openai:
  randomizeUserId: false
  captionSystemPrompt: ''
deepl:
  formality: default
mistral:
  enablePrefix: false
ollama:
  keepAlive: -1
  batchSize: -1
claude:
  enableSystemPromptCache: false
  cachingAtDepth: -1
  extendedTTL: false
gemini:
  apiVersion: v1beta
  thoughtSignatures: true
  enableSystemPromptCache: false
  image:
    personGeneration: allow_adult
enableServerPlugins: false
enableServerPluginsAutoUpdate: true
)yaml";

constexpr auto kJoined = [] {
  std::array<char, kBeforePassword.size() + kDefaultBasicAuthPassword.size() +
                       kAfterPassword.size()>
      out{};
  auto at = std::copy(kBeforePassword.begin(), kBeforePassword.end(), out.begin());
  at = std::copy(kDefaultBasicAuthPassword.begin(), kDefaultBasicAuthPassword.end(), at);
  std::copy(kAfterPassword.begin(), kAfterPassword.end(), at);
  return out;
}();

}  // namespace

constinit const std::string_view kDefaultConfigYaml(kJoined.data(), kJoined.size());

}  // namespace mbl
