// Secrets: random tokens, digests of bearer tokens, and the password hash of account
// credentials (Argon2id through libsodium).
#pragma once

#include <string>
#include <string_view>

namespace korvanta::services {

// `bytes` random bytes from the system's generator, as lower-case hex.
std::string randomHex(std::size_t bytes);
// `count` characters drawn at random from 0-9, A-Z, a-z.
std::string randomAlnum(std::size_t count);
// SHA-256 of `text`, lower-case hex: how session tokens are kept in storage.
std::string sha256Hex(std::string_view text);
// The Argon2id cost of new hashes: libsodium's "interactive" limits unless changed (the test
// programs lower it to libsodium's minimum so that they run in seconds).
void setSecretHashCost(unsigned long long opsLimit, std::size_t memLimit);
// Argon2id hash string of `secret` (salt and cost inside).
std::string hashSecret(std::string_view secret);
// True when `secret` matches `hash`; a malformed hash never matches.
bool verifySecret(std::string_view hash, std::string_view secret);
// Spends the same work as verifySecret against a fixed hash, so that an unknown account costs
// as much time as a wrong secret.
void verifyNothing(std::string_view secret);

}  // namespace korvanta::services
