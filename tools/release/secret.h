// Memory for secrets (a secret key, a passphrase, a key file's text): taken
// from libsodium's guarded allocator, kept out of swap where the system
// allows, and wiped when it goes, on every way out, a Failure included.
#ifndef ZV_TOOLS_RELEASE_SECRET_H
#define ZV_TOOLS_RELEASE_SECRET_H

#include <cstddef>
#include <cstdint>

// libsodium ready for use; a Failure when it cannot start.
void StartSodium();

class Secret {
public:
    explicit Secret(size_t size);  // zeroed
    ~Secret();
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&&) = delete;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    // How much of it is in use (a passphrase's length, a file's).
    size_t used = 0;

private:
    uint8_t* data_;
    size_t size_;
};

#endif
