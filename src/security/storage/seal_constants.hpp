// The fixed inputs of the sealed container. Every backup and every stored WebDAV password was
// sealed with these values: changing one locks all of them out. Kept in a header of their own
// so that tests outside C++ can read them too.
#pragma once

namespace pos::security::storage {

// HKDF-SHA-256 extract salt, 20 ASCII characters.
inline constexpr char kSealSalt[] = "harlun-backup-salt-1";
// HKDF-SHA-256 expand info label, 15 ASCII characters.
inline constexpr char kSealInfo[] = "harlun-seal-key";
// Layout: u32 little-endian version, 12-byte nonce, AES-256-GCM ciphertext, 16-byte tag.
inline constexpr unsigned kSealVersion = 1;
inline constexpr unsigned kSealNonceSize = 12;
inline constexpr unsigned kSealTagSize = 16;

static_assert(sizeof(kSealSalt) - 1 == 20);
static_assert(sizeof(kSealInfo) - 1 == 15);

}  // namespace pos::security::storage
