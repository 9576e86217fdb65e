#include "crypto.hpp"

#include <sodium.h>

#include <atomic>
#include <mutex>
#include <semaphore>
#include <stdexcept>

namespace korvanta::services {
namespace {

void initialise() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  });
}

// Each hash takes crypto_pwhash_MEMLIMIT_INTERACTIVE (64 MiB): at most two run at once.
std::counting_semaphore<2>& hashSlots() {
  static std::counting_semaphore<2> slots(2);
  return slots;
}

struct Slot {
  Slot() { hashSlots().acquire(); }
  ~Slot() { hashSlots().release(); }
};

struct HashCost {
  std::atomic<unsigned long long> ops{crypto_pwhash_OPSLIMIT_INTERACTIVE};
  std::atomic<std::size_t> mem{crypto_pwhash_MEMLIMIT_INTERACTIVE};
};

HashCost& hashCost() {
  static HashCost cost;
  return cost;
}

}  // namespace

void setSecretHashCost(unsigned long long opsLimit, std::size_t memLimit) {
  hashCost().ops = opsLimit;
  hashCost().mem = memLimit;
}

std::string randomHex(std::size_t bytes) {
  initialise();
  std::string raw(bytes, '\0');
  randombytes_buf(raw.data(), raw.size());
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  hex.pop_back();
  return hex;
}

std::string randomAlnum(std::size_t count) {
  initialise();
  static constexpr std::string_view kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out += kChars[randombytes_uniform(static_cast<std::uint32_t>(kChars.size()))];
  return out;
}

std::string sha256Hex(std::string_view text) {
  initialise();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string hashSecret(std::string_view secret) {
  initialise();
  Slot slot;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), hashCost().ops, hashCost().mem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("out of memory while hashing a credential");
  }
  return out;
}

bool verifySecret(std::string_view hash, std::string_view secret) {
  initialise();
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  char stored[crypto_pwhash_STRBYTES] = {};
  hash.copy(stored, hash.size());
  Slot slot;
  return crypto_pwhash_str_verify(stored, secret.data(), secret.size()) == 0;
}

void verifyNothing(std::string_view secret) {
  static const std::string dummy = hashSecret("korvanta-no-such-account");
  (void)verifySecret(dummy, secret);
}

}  // namespace korvanta::services
