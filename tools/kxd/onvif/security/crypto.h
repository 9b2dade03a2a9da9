// The few pieces of libcrypto the security code needs, behind plain byte
// strings: digests, Base64, random bytes, and comparisons whose time does
// not tell an attacker where a guess went wrong.
#ifndef KXD_ONVIF_SECURITY_CRYPTO_H
#define KXD_ONVIF_SECURITY_CRYPTO_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kxd::onvif {

// Raw digests: 16, 20 and 32 bytes.
std::string md5(std::string_view data);
std::string sha1(std::string_view data);
std::string sha256(std::string_view data);

// Lowercase hex, as HTTP Digest writes its hashes.
std::string toHex(std::string_view bytes);

// The standard alphabet with '=' padding.
std::string base64Encode(std::string_view bytes);
// Strict: padding required, '=' only at the end, nothing outside the
// alphabet; white space between characters is skipped, as xs:base64Binary
// allows it. nullopt when the text is not Base64.
std::optional<std::string> base64Decode(std::string_view text);

// Bytes from the system's random source; throws std::runtime_error when it
// fails, since a guessable nonce must never be handed out.
std::string randomBytes(std::size_t count);

// True when a and b are the same bytes. Both are hashed first, so the time
// taken depends on neither where they differ nor their lengths' difference.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Overwrites a string's bytes before it is freed (the compiler may not
// drop this store), then empties it.
void wipe(std::string& text);

}  // namespace kxd::onvif

#endif
